/*
 * Lets the user compose an export of the checked items as text or as a web page, with a live
 * two-line example of each format, and then saves it, views it or views it as UBB code. The
 * widgets hold the whole state: options() and format() read them anew for each command, and
 * items() fetches the list through listOwner, so the dialog has to be opened by execListDialog().
 * The constructor does the wiring that keeps examples, check boxes and the chosen format in step,
 * and its order matters: defaults first, then layouts, then connections.
 */
#include "gui/export/SaveStyle2.h"

#include "core/base/TextFile.h"
#include "core/settings/Settings.h"
#include "gui/common/CommandContext.h"
#include "gui/common/Messages.h"
#include "gui/common/Named.h"
#include "gui/viewer/FramesCode.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDate>
#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace quorvex {

namespace {
namespace text {
const QString caption = QStringLiteral("保存格式选择－Quorvex");
const QString option1 = QStringLiteral("文本格式");
const QString option2 = QStringLiteral("网页格式");
const QString number = QStringLiteral("编号");
const QString linkName = QStringLiteral("链接名称");
const QString fileSize = QStringLiteral("文件大小");
const QString connector = QStringLiteral("连接符号");
const QString url = QStringLiteral("网址");
const QString fileName = QStringLiteral("原文件名");
const QString pageTitle = QStringLiteral("网页标题：");
const QString checkedCount = QStringLiteral("输出清单的打勾项共有：");
const QString example = QStringLiteral("举例");
const QString command1 = QStringLiteral("保存");
const QString command3 = QStringLiteral("查看保存内容");
const QString command4 = QStringLiteral("查看UBB代码");
const QString command2 = QStringLiteral("取消");
const QString savedAsText = QStringLiteral("网址清单已经按您的要求保存为文本格式！");
const QString savedAsPage = QStringLiteral("网址清单已经按您的要求保存为网页格式！");
const QString saveFailed = QStringLiteral("网址清单无法保存：");
const QString viewCaption = QStringLiteral("导出清单内容－Quorvex");
const QString ubbCaption = QStringLiteral("UBB代码－Quorvex");
const QString textFilter = QStringLiteral("*.TXT");
const QString pageFilter = QStringLiteral("*.htm");

// The two sample items of the example frames.
const QString numbers[] = {QStringLiteral("1  "), QStringLiteral("1000  ")};
// The sample arrays run in parallel: index 0 of each describes the first example line, index 1 the
// second.
const QString names[] = {QStringLiteral("XYZ"), QStringLiteral("KLM")};
const QString urls[] = {QStringLiteral("http://www.xyz.example/abc.mp3"),
                        QStringLiteral("http://www.klm.example/edf.rm")};
const QString fileNames[] = {QStringLiteral(" 文件名：abc.mp3"), QStringLiteral(" 文件名：edf.rm")};
const QString size = QStringLiteral(" (XX KB)");
}  // namespace text

// Plain text is forced because the connector samples repeat what the user types; left to guess,
// QLabel could take typed tags for formatting instead of showing them.
QLabel* sample(const QString& t, const QString& name)
{
    auto* label = named(new QLabel(t), name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// An example frame: two sample lines, each a row of labels that close up when some are hidden.
QGroupBox* exampleFrame(const char* name, const std::vector<QLabel*> (&lines)[2])
{
    auto* frame = named(new QGroupBox(text::example), name);
    auto* layout = new QVBoxLayout(frame);
    for (const std::vector<QLabel*>& line : lines) {
        auto* row = new QHBoxLayout;
        // No spacing, so that the parts read as one continuous line; any gaps come from blanks
        // inside the sample strings.
        row->setSpacing(0);
        for (QLabel* label : line)
            row->addWidget(label);
        row->addStretch();
        layout->addLayout(row);
    }
    return frame;
}

// Lines widgets up at the left, the stretch taking the spare width. The widgets get their parent
// when the row is added to a layout that is installed on a widget.
QHBoxLayout* row(std::initializer_list<QWidget*> widgets)
{
    auto* layout = new QHBoxLayout;
    for (QWidget* w : widgets)
        layout->addWidget(w);
    layout->addStretch();
    return layout;
}
}  // namespace

// Most widgets are created without a parent and are owned by the dialog only after the layouts
// below have taken them in. checkedCount is just shown in a label; the export itself does not use
// it.
SaveStyle2::SaveStyle2(int checkedCount, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      option1_(named(new QRadioButton(text::option1), "Option1")),
      check4_(named(new QCheckBox(text::number), "Check4")), check1_(named(new QCheckBox(text::linkName), "Check1")),
      check8_(named(new QCheckBox(text::fileSize), "Check8")), check3_(named(new QCheckBox(text::connector), "Check3")),
      text1_(named(new QLineEdit, "Text1")), check2_(named(new QCheckBox(text::url), "Check2")),
      option2_(named(new QRadioButton(text::option2), "Option2")),
      check5_(named(new QCheckBox(text::number), "Check5")), check6_(named(new QCheckBox(text::connector), "Check6")),
      text2_(named(new QLineEdit, "Text2")), check7_(named(new QCheckBox(text::fileName), "Check7")),
      check9_(named(new QCheckBox(text::fileSize), "Check9")), text3_(named(new QLineEdit, "Text3")),
      label21_(named(new QLabel(QString::number(checkedCount)), "Label21"))
{
    setObjectName(QStringLiteral("SaveStyle2"));
    setWindowTitle(text::caption);
    setModal(true);

    // The two formats sit in frames of their own, yet exclude each other.
    auto* formats = new QButtonGroup(this);
    formats->addButton(option1_);
    formats->addButton(option2_);
    // Each opening starts from a default-constructed Options, which also supplies the connector
    // text of the examples.
    const listexport::Options defaults;
    // The defaults are filled in before anything is connected. Otherwise setting the page title in
    // text3_ would run its handler and select the web format.
    option1_->setChecked(true);
    check4_->setChecked(defaults.textNumber);
    check1_->setChecked(defaults.textName);
    check8_->setChecked(defaults.textSize);
    check3_->setChecked(defaults.textConnector);
    text1_->setText(defaults.textConnectorText);
    check2_->setChecked(defaults.textUrl);
    check5_->setChecked(defaults.webNumber);
    check6_->setChecked(defaults.webConnector);
    text2_->setText(defaults.webConnectorText);
    check7_->setChecked(defaults.webFileName);
    check9_->setChecked(defaults.webSize);
    text3_->setText(defaults.pageTitle);
    for (QLineEdit* connector : {text1_, text2_})
        connector->setFixedWidth(60);

    // The example frames.
    std::vector<QLabel*> textLines[2];
    std::vector<QLabel*> webLines[2];
    std::vector<QLabel*> textNumbers, textNames, textSizes, textUrls, webNumbers, webFileNames, webSizes;
    for (int i = 0; i < 2; ++i) {
        // Object names count from 1: for i = 0 the labels are textNumber1, textName1 and so on.
        const QString n = QString::number(i + 1);
        textNumbers.push_back(sample(text::numbers[i], QStringLiteral("textNumber") + n));
        textNames.push_back(sample(text::names[i], QStringLiteral("textName") + n));
        textSizes.push_back(sample(text::size, QStringLiteral("textSize") + n));
        textConnectors_.push_back(sample(defaults.textConnectorText, QStringLiteral("textConnector") + n));
        textUrls.push_back(sample(text::urls[i], QStringLiteral("textUrl") + n));
        // The order here is the order on screen, and it matches the row of check boxes above the
        // example.
        textLines[i] = {textNumbers[i], textNames[i], textSizes[i], textConnectors_[i], textUrls[i]};

        webNumbers.push_back(sample(text::numbers[i], QStringLiteral("webNumber") + n));
        // The link name is the one sample that needs rich text, for its underline. It goes into no
        // vector for follow(), since the web format has no option that hides the name.
        auto* link = named(new QLabel(QStringLiteral("<u>") + text::names[i] + QStringLiteral("</u>")),
                           QStringLiteral("webName") + n);
        link->setTextFormat(Qt::RichText);
        link->setStyleSheet(QStringLiteral("color: #0000ee;"));
        webConnectors_.push_back(sample(defaults.webConnectorText, QStringLiteral("webConnector") + n));
        webFileNames.push_back(sample(text::fileNames[i], QStringLiteral("webFileName") + n));
        webSizes.push_back(sample(text::size, QStringLiteral("webSize") + n));
        webLines[i] = {webNumbers[i], link, webConnectors_[i], webFileNames[i], webSizes[i]};
    }
    textExample_ = exampleFrame("Frame3", textLines);
    webExample_ = exampleFrame("Frame4", webLines);

    // The two groups.
    textGroup_ = named(new QFrame, "Frame1");
    textGroup_->setFrameShape(QFrame::StyledPanel);
    auto* textLayout = new QVBoxLayout(textGroup_);
    textLayout->addWidget(option1_);
    textLayout->addLayout(row({check4_, check1_, check8_, check3_, text1_, check2_}));
    textLayout->addWidget(textExample_);

    webGroup_ = named(new QFrame, "Frame2");
    webGroup_->setFrameShape(QFrame::StyledPanel);
    auto* webLayout = new QVBoxLayout(webGroup_);
    webLayout->addWidget(option2_);
    webLayout->addLayout(row({check5_, check6_, text2_, check7_, check9_}));
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(new QLabel(text::pageTitle));
    titleRow->addWidget(text3_, 1);
    webLayout->addLayout(titleRow);
    webLayout->addWidget(webExample_);

    auto* command1 = named(new QPushButton(text::command1), "Command1");
    auto* command3 = named(new QPushButton(text::command3), "Command3");
    auto* command4 = named(new QPushButton(text::command4), "Command4");
    auto* command2 = named(new QPushButton(text::command2), "Command2");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {command1, command3, command4, command2})
        buttons->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    // The dialog keeps to its layout's size hint, so it resizes itself when samples appear or
    // vanish.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(row({new QLabel(text::checkedCount), label21_}));
    layout->addWidget(textGroup_);
    layout->addWidget(webGroup_);
    layout->addLayout(buttons);
    // A floor for the width, so that hiding samples cannot shrink the group below 520 pixels.
    textGroup_->setMinimumWidth(520);

    // Each option shows or hides its sample parts.
    follow(check4_, textNumbers);
    // The follow() calls have to come after the labels are placed in their frames: showing a label
    // that has no parent would open it as a window of its own.
    follow(check1_, textNames);
    follow(check8_, textSizes);
    follow(check3_, textConnectors_);
    follow(check2_, textUrls);
    follow(check5_, webNumbers);
    follow(check6_, webConnectors_);
    follow(check7_, webFileNames);
    follow(check9_, webSizes);

    // Touching a group selects its format; the web title counts, the web connector does not.
    for (QCheckBox* box : {check1_, check2_, check3_, check4_, check8_})
        connect(box, &QCheckBox::clicked, option1_, [this] { option1_->setChecked(true); });
    for (QCheckBox* box : {check5_, check6_, check7_, check9_})
        connect(box, &QCheckBox::clicked, option2_, [this] { option2_->setChecked(true); });
    // Frames have no clicked signal, so presses on them are caught by eventFilter(). That covers
    // presses on the empty area as well as those a child widget ignores and passes up.
    for (QWidget* panel : std::initializer_list<QWidget*>{textGroup_, textExample_, webGroup_, webExample_})
        panel->installEventFilter(this);
    // The samples take the new text even while they are hidden, so they are right when the
    // connector is switched on again.
    connect(text1_, &QLineEdit::textChanged, this, [this](const QString& t) {
        option1_->setChecked(true);
        for (QLabel* label : textConnectors_)
            label->setText(t);
    });
    connect(text2_, &QLineEdit::textChanged, this, [this](const QString& t) {
        for (QLabel* label : webConnectors_)
            label->setText(t);
    });
    connect(text3_, &QLineEdit::textChanged, option2_, [this] { option2_->setChecked(true); });

    // A text line always holds a name or an address.
    connect(check1_, &QCheckBox::toggled, check2_, [this](bool on) {
        if (!on)
            check2_->setChecked(true);
    });
    connect(check2_, &QCheckBox::toggled, check1_, [this](bool on) {
        if (!on)
            check1_->setChecked(true);
    });

    // Of the four buttons only Cancel closes the dialog. Saving and viewing leave it open, so the
    // same items can be exported again in another form.
    connect(command1, &QPushButton::clicked, this, &SaveStyle2::save);
    connect(command3, &QPushButton::clicked, this, &SaveStyle2::viewSaved);
    connect(command4, &QPushButton::clicked, this, &SaveStyle2::viewUbb);
    connect(command2, &QPushButton::clicked, this, &QDialog::reject);
}

// Ties the visibility of some sample labels to a check box. The lambda holds its own copy of the
// pointers, so the constructor's local vectors may go out of scope while the connection lives on.
void SaveStyle2::follow(QCheckBox* option, std::vector<QLabel*> samples)
{
    auto show = [samples](bool on) {
        for (QLabel* label : samples)
            label->setVisible(on);
    };
    // Applied once by hand, because toggled reports changes only and would leave the samples of an
    // option that starts unchecked visible.
    show(option->isChecked());
    connect(option, &QCheckBox::toggled, this, show);
}

bool SaveStyle2::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == textGroup_ || watched == textExample_)
            option1_->setChecked(true);
        else if (watched == webGroup_ || watched == webExample_)
            option2_->setChecked(true);
    }
    // The press is only observed, not consumed: it goes on to the frame as usual.
    return QDialog::eventFilter(watched, event);
}

// Reads back the same widgets the constructor filled, so a new option needs a line in both places.
// The fields of both formats are filled whichever is selected; format() tells which of them count
// for saving.
listexport::Options SaveStyle2::options() const
{
    listexport::Options o;
    o.textNumber = check4_->isChecked();
    o.textName = check1_->isChecked();
    o.textSize = check8_->isChecked();
    o.textConnector = check3_->isChecked();
    o.textConnectorText = text1_->text();
    o.textUrl = check2_->isChecked();
    o.webNumber = check5_->isChecked();
    o.webConnector = check6_->isChecked();
    o.webConnectorText = text2_->text();
    o.webFileName = check7_->isChecked();
    o.webSize = check9_->isChecked();
    o.pageTitle = text3_->text();
    return o;
}

listexport::Format SaveStyle2::format() const
{
    // The button group keeps exactly one of the two checked, so testing the first is enough.
    return option1_->isChecked() ? listexport::Format::Text : listexport::Format::Web;
}

// Collected afresh on each call and not kept. Without a listOwner the result is an empty list, not
// an error.
std::vector<listexport::Item> SaveStyle2::items() const
{
    return listOwner ? listexport::checkedItems(listOwner->list) : std::vector<listexport::Item>{};
}

void SaveStyle2::save()
{
    const bool asText = format() == listexport::Format::Text;
    // The chosen format decides the file filter. DontConfirmOverwrite means the file dialog asks
    // nothing when an existing file is picked.
    const QString path =
        QFileDialog::getSaveFileName(this, QString(), QString(), asText ? text::textFilter : text::pageFilter, nullptr,
                                     QFileDialog::DontConfirmOverwrite);
    // An empty path means the user cancelled; nothing has been built or written by then.
    if (path.isEmpty())
        return;
    const QString content =
        listexport::fileText(format(), options(), items(), listexport::shortDate(QDate::currentDate()));
    // writeTextFile() reports trouble through its return value. The message gives the path and, on
    // a second line, the reason; the dialog stays open for another try.
    if (const std::optional<Failure> failed = writeTextFile(path, content)) {
        messages::error(this, text::saveFailed + path + QLatin1Char('\n') + failed->description);
        return;
    }
    messages::information(this, asText ? text::savedAsText : text::savedAsPage);
}

// Shows the export without touching the disk. It takes the same format, options, items and date as
// save(), but viewText() builds the text instead of fileText().
void SaveStyle2::viewSaved()
{
    FramesCode::showText(
        this, text::viewCaption,
        listexport::viewText(format(), options(), items(), listexport::shortDate(QDate::currentDate())));
}

void SaveStyle2::viewUbb()
{
    // ubbText() is given no format, so this does not shape the code shown. It does move the
    // selection to the web format, which stays selected afterwards and applies to the next save or
    // view.
    option2_->setChecked(true);
    // The home page and logo are read from the settings on each call, so a changed setting shows
    // the next time the code is viewed.
    const listexport::UbbLinks links{settings::read(keys::homePage), settings::read(keys::logoImage)};
    FramesCode::showText(this, text::ubbCaption,
                         listexport::ubbText(options(), items(), listexport::shortDate(QDate::currentDate()), links,
                                             QStringLiteral("\n")));
}

}  // namespace quorvex
