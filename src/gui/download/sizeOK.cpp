#include "download/sizeOK.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {
struct Texts {
    const QString caption = QStringLiteral("操作确认");
    const QString label1 = QStringLiteral("已经下载的文件和当前文件的文件名和文件大小都相同");
    const QString option1 = QStringLiteral("总是自动重命名");
    const QString option2 = QStringLiteral("总是跳过");
    const QString option3 = QStringLiteral("总是询问我：");
    const QString rename = QStringLiteral("重命名");
    const QString skip = QStringLiteral("跳过");
    const QString ok = QStringLiteral("确定");
};
}  // namespace

sizeOK::sizeOK(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint)
{
    const Texts texts;
    setObjectName(QStringLiteral("sizeOK"));
    setWindowTitle(texts.caption);
    setModal(true);

    auto* label1 = new QLabel(texts.label1, this);
    label1->setObjectName(QStringLiteral("Label1"));
    option1_ = new QRadioButton(texts.option1, this);
    option1_->setObjectName(QStringLiteral("Option1"));
    option2_ = new QRadioButton(texts.option2, this);
    option2_->setObjectName(QStringLiteral("Option2"));
    option3_ = new QRadioButton(texts.option3, this);
    option3_->setObjectName(QStringLiteral("Option3"));
    option3_->setChecked(true);

    auto* command2 = new QPushButton(texts.rename, this);
    command2->setObjectName(QStringLiteral("Command2"));
    auto* command3 = new QPushButton(texts.skip, this);
    command3->setObjectName(QStringLiteral("Command3"));
    auto* command1 = new QPushButton(texts.ok, this);
    command1->setObjectName(QStringLiteral("Command1"));
    command1->setDefault(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(label1, 0, 0, 1, 3);
    grid->addWidget(option1_, 1, 0, 1, 3);
    grid->addWidget(option2_, 2, 0, 1, 3);
    grid->addWidget(option3_, 3, 0);
    grid->addWidget(command2, 3, 1);
    grid->addWidget(command3, 3, 2);
    grid->addWidget(command1, 4, 2);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(command2, &QPushButton::clicked, this, [this] {
        sameFilePolicy_ = false;
        hide();
    });
    connect(command3, &QPushButton::clicked, this, [this] {
        sameFilePolicy_ = true;
        hide();
    });
    connect(command1, &QPushButton::clicked, this, &QWidget::hide);
}

quorvex::SameFileOption sizeOK::option() const
{
    if (option1_->isChecked())
        return quorvex::SameFileOption::AlwaysRename;
    if (option2_->isChecked())
        return quorvex::SameFileOption::AlwaysSkip;
    return quorvex::SameFileOption::AlwaysAsk;
}

bool sizeOK::ask()
{
    exec();
    return sameFilePolicy_;
}
