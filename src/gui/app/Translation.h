#pragma once

class QCoreApplication;

namespace quorvex {

// Qt's own texts (message-box buttons, file dialogs, the browser's menus) in Chinese, whatever the
// locale: the program's own texts are Chinese anyway. Called once the application exists.
void loadQtTranslation(QCoreApplication& app);

}  // namespace quorvex
