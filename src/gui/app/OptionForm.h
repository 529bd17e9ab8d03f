#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace quorvex {

struct RuntimeSettings;

// The options dialog "设置": edits the run-time settings at once, keeps the time-out box valid.
class OptionForm : public QDialog {
    Q_OBJECT
public:
    explicit OptionForm(RuntimeSettings& runtime, QWidget* parent = nullptr);

    void done(int result) override;
    // A group of another part of the program, below the others; the dialog owns it.
    void addGroup(QWidget* group);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // "同时下载数", "每个网站最多连接数", "每个文件分段数", "失败重试次数".
    QGroupBox* togetherGroup();
    // "限速" and the hours it holds.
    QGroupBox* speedGroup();
    void validateTimeout(const QString& text);
    void storeTimeout();
    // The proxy group: its boxes are for a proxy set here only.
    QWidget* proxyGroup();
    void showProxyChoice();
    void storeProxy();
    // "下载完成后": what follows a run that ended by itself, and the command line it may run.
    QGroupBox* afterRunGroup();
    void storeAfterRunCommand();
    // "证书": a file of certificates trusted beside the system's store, kept only when it holds some.
    QGroupBox* certificateGroup();
    void chooseCertificates();
    void storeCertificates();
    void showCertificates();

    RuntimeSettings& runtime_;
    QRadioButton* option1_;
    QRadioButton* option2_;
    QLineEdit* text1_;
    QCheckBox* check1_;
    QCheckBox* check2_;
    QCheckBox* check3_;
    QCheckBox* check4_;  // 监视剪贴板
    QPushButton* command1_;
    QComboBox* combo1_;  // where the proxy comes from
    QLineEdit* text2_;   // proxy host
    QLineEdit* text3_;   // proxy port
    QLineEdit* text4_;   // proxy user name
    QLineEdit* text5_;   // proxy password, kept in the database
    QLineEdit* text6_;   // the file of certificates
    QLabel* label7_;     // what that file adds
    QComboBox* combo2_;  // what follows a run
    QLineEdit* text8_;   // the command it runs
    QVBoxLayout* groups_;  // the connection's groups, and those added
    QString storedPassword_;
};

}  // namespace quorvex
