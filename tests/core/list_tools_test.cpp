/*
 * Exercises the operations that work across a download list: checking by a rule, generating
 * numbered links, finding, cleaning and editing. Most cases are tables; where a row needs a list
 * it builds a fresh one, runs one function on it and reads back the names, often just those of the
 * checked or selected items. Some of the numbered link cases need no list, because the generator
 * can be counted and walked by itself. Failure messages mostly carry the row's label or inputs,
 * which tells the rows of one loop apart.
 */
#include "ListTexts.h"
#include "QtPrint.h"
#include "core/list/CheckCondition.h"
#include "core/list/Cleaning.h"
#include "core/list/DownloadList.h"
#include "core/list/FindItems.h"
#include "core/list/ItemEdits.h"
#include "core/list/NumberedLinks.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <limits>

using namespace quorvex;

namespace {
// Rows are filled by position, so the order of these fields matters to the tests: {"A", "", "",
// true} is a checked item without URL or type. Trailing fields that are left out keep their
// defaults.
struct Row {
    const char* name;
    const char* url = "";
    const char* type = "";
    bool checked = false;
    const char* size = "";
    const char* state = "";
};

DownloadList makeList(std::initializer_list<Row> rows)
{
    DownloadList list;
    for (const Row& r : rows) {
        const QString name = QString::fromUtf8(r.name);
        const QString url = QString::fromUtf8(r.url);
        // The count at the end makes each key different, so rows with equal name and URL all go
        // in. The duplicate tests need that, since the list itself would refuse a repeated key.
        // The first row's key ends in 0.
        const int i = list.add(url + name + QString::number(list.count()), name, url, QString::fromUtf8(r.type));
        list.setSubItem(i, SizeColumn, QString::fromUtf8(r.size));
        list.setSubItem(i, StateColumn, QString::fromUtf8(r.state));
        list.setChecked(i, r.checked);
    }
    return list;
}

QStringList names(const DownloadList& list)
{
    return test::columnTexts(list, 0);
}

}  // namespace

// ---- check by condition

TEST(CheckByConditionTest, RulesSetOrClearOnlyTheMatchingMarks)
{
    const struct {
        const char* what;
        CheckField field;
        const char* text;
        bool on;
        // The item "done" starts out checked, so it appears in each result except that of the rule
        // that clears it.
        QStringList checkedAfter;
    } cases[] = {
        {"name contains, any case", CheckField::LinkName, "ABC", true, {"xxAbcxx", "done"}},
        {"URL contains, any case", CheckField::Url, "/IMG/", true, {"xxAbcxx", "AB C", "done"}},
        {"type exact, blanks around the text", CheckField::FileType, " ZIP ", true, {"zip", "Zip", "done"}},
        {"type of blanks matches blank types", CheckField::FileType, "   ", true, {"xxAbcxx", "AB C", "done"}},
        {"size exact", CheckField::Size, "不存在", true, {"AB C", "done"}},
        {"state exact", CheckField::State, "无法下载", true, {"xxAbcxx", "zip", "done"}},
        {"unchecking clears only matches", CheckField::State, "已经下载", false, {}},
        {"empty name text changes nothing", CheckField::LinkName, "", true, {"done"}},
    };
    for (const auto& c : cases) {
        // The types tell several rules apart. " ZIP " matches zip and Zip, so case and the blanks
        // around the rule's text do not count, yet the item type "zip " does not match. A rule of
        // blanks matches both the empty type and the type of one blank.
        DownloadList list = makeList({
            {"xxAbcxx", "http://h/img/a", "", false, "", "无法下载"},
            {"AB C", "http://h/Img/b", " ", false, "不存在", ""},
            {"zip", "http://h/c.zip", "zip", false, "", "无法下载"},
            {"Zip", "http://h/d.zip", "Zip", false, "", ""},
            {"zip blank", "http://h/e.zip", "zip ", false, "", ""},
            {"done", "http://h/f", "", true, "", "已经下载"},
        });
        // Every name contains the empty text, so an empty name rule has to be skipped as a special
        // case; otherwise it would check the whole list.
        checkByCondition(list, {c.field, QString::fromUtf8(c.text)}, c.on);
        EXPECT_EQ(test::columnTexts(list, 0, test::isChecked), c.checkedAfter) << c.what;
    }
}

TEST(CheckByConditionTest, KeepsTheRuleAppliedAndItsUntrimmedText)
{
    DownloadList list = makeList({{"a", "http://h/a", "zip"}});
    // The comparison ignores the blanks around the text, but the returned rule keeps them as they
    // were given.
    auto kept = checkByCondition(list, {CheckField::FileType, QStringLiteral(" zip ")}, true);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->option, QStringLiteral("Option3"));
    EXPECT_EQ(kept->text, QStringLiteral(" zip "));

    // The result has three states: an option with its text, two empty texts when no rule could be
    // applied, and no value at all when the list was empty.
    kept = checkByCondition(list, {CheckField::Url, QString()}, true);
    ASSERT_TRUE(kept) << "a pass that applied no rule still keeps two empty texts";
    EXPECT_TRUE(kept->option.isEmpty());
    EXPECT_TRUE(kept->text.isEmpty());

    DownloadList empty;
    EXPECT_FALSE(checkByCondition(empty, {CheckField::LinkName, QStringLiteral("a")}, true))
        << "an empty list keeps nothing";

    // Going back from option to field, an empty option is no error. It gives no field, just as an
    // unknown name does, so the texts kept by a pass without a rule can be passed in.
    EXPECT_EQ(fieldOfOption(QStringLiteral("Option5")), CheckField::State);
    EXPECT_FALSE(fieldOfOption(QString()));
    EXPECT_FALSE(fieldOfOption(QStringLiteral("Option6")));
}

TEST(CheckByConditionTest, DistinctFileTypesInFirstSpelling)
{
    const DownloadList list = makeList({{"1", "", "htm"}, {"2", "", "HTM"}, {"3", "", "jpg"}, {"4", "", ""}});
    // htm and HTM count as one type, shown as it was first met, and the empty type is not listed.
    EXPECT_EQ(distinctFileTypes(list), (QStringList{"htm", "jpg"}));
}

// ---- numbered links

namespace {
// Generator one as its dialog fills it: numbers as typed, width from the to-text.
NumberedLinks generatorOne(const char* from, const char* to, const char* step, bool pad,
                           const char* prefix = "http://www.", const char* suffix = "xxx.htm", const char* name = "")
{
    const qint64 lo = std::numeric_limits<qint32>::min();
    const qint64 hi = std::numeric_limits<qint32>::max();
    NumberedLinks links;
    links.prefix = QString::fromUtf8(prefix);
    links.suffix = QString::fromUtf8(suffix);
    links.namePrefix = QString::fromUtf8(name);
    links.fallbackType = QStringLiteral("htm");
    // A text that is no number, or that lies outside the 32-bit limits, counts as 0. The padding
    // width is the length of the to-text and not the size of its number: "100" pads to three
    // digits, "0100" to four.
    links.outer = {wholeNumber(QString::fromUtf8(from), lo, hi).value_or(0),
                   wholeNumber(QString::fromUtf8(to), lo, hi).value_or(0),
                   wholeNumber(QString::fromUtf8(step), lo, hi).value_or(0), pad, int(qstrlen(to))};
    return links;
}

// Walks the generator without a list, so no link can be dropped for a repeated key.
QStringList generatedNames(const NumberedLinks& links)
{
    QStringList out;
    links.forEach([&](const NewItem& link) { out << link.linkName; });
    return out;
}
}  // namespace

TEST(NumberedLinksTest, NumbersOfGeneratorOne)
{
    const struct {
        const char* from;
        const char* to;
        const char* step;
        bool pad;
        // Compared with the start of the result, while count covers its full length: 7 to 100
        // makes 100 - 7 + 1 = 94 names, of which two are spelled out.
        QStringList firstNames;
        qsizetype count;
    } cases[] = {
        {"7", "100", "1", true, {"007", "008"}, 94}, {"7", "0100", "1", true, {"0007", "0008"}, 94},
        {"7", "100", "1", false, {"7", "8"}, 94},    {"1", "10", "3", false, {"1", "4", "7", "10"}, 4},
        {"1", "9", "3", false, {"1", "4", "7"}, 3},  {"5", "4", "1", false, {}, 0},
        {"x", "2", "1", false, {"0", "1", "2"}, 3},  // a from-text that is no number counts as 0
        {"1.5", "2.5", "1", false, {"2"}, 1},        // halves go to the even neighbour
    };
    for (const auto& c : cases) {
        // Both ends are rounded before counting starts: 1.5 and 2.5 each become 2, which leaves a
        // range of one number.
        const QStringList made = generatedNames(generatorOne(c.from, c.to, c.step, c.pad));
        // Counting stops at the last number that does not pass the end. From 1 in steps of 3, an
        // end of 10 is reached exactly, while an end of 9 stops at 7. A start above the end makes
        // nothing.
        EXPECT_EQ(made.size(), c.count) << c.from << ".." << c.to << " step " << c.step;
        EXPECT_EQ(made.mid(0, c.firstNames.size()), c.firstNames) << c.from << ".." << c.to << " step " << c.step;
    }
}

TEST(NumberedLinksTest, DefaultsOfGeneratorOneAddAHundredLinks)
{
    DownloadList list;
    EXPECT_EQ(addNumberedLinks(list, generatorOne("1", "100", "1", false)), 100);
    ASSERT_EQ(list.count(), 100);
    const DownloadItem& seventh = list.item(7);
    EXPECT_EQ(seventh.linkName, QStringLiteral("7"));
    EXPECT_EQ(seventh.url(), QStringLiteral("http://www.7xxx.htm"));
    // The key is the URL with the link name behind it. Without a name prefix that name is the bare
    // number, hence the 7 at the end.
    EXPECT_EQ(seventh.key, QStringLiteral("http://www.7xxx.htm7"));
    EXPECT_EQ(seventh.fileType(), QStringLiteral("htm"));
    EXPECT_FALSE(seventh.checked);
    EXPECT_TRUE(seventh.state().isEmpty());
    EXPECT_TRUE(seventh.size().isEmpty());

    // Numbers 1 to 100 produce the same URLs and names as the first run, so 101 is the one link
    // that goes in.
    EXPECT_EQ(addNumberedLinks(list, generatorOne("1", "101", "1", false)), 1) << "existing keys are skipped";
    EXPECT_EQ(list.item(101).linkName, QStringLiteral("101"));
}

TEST(NumberedLinksTest, TypeComesFromTheFirstUrlOnce)
{
    const struct {
        const char* suffix;
        const char* fallback;
        const char* type;
    } cases[] = {
        {".jpg", "htm", "jpg"},
        {"/page", "htm", "htm"},  // generator one falls back to htm
        {"/page", "", ""},        // generator two does not
    };
    for (const auto& c : cases) {
        NumberedLinks links = generatorOne("1", "3", "1", false, "http://h/", c.suffix);
        // The fallback counts when the URL has no extension, as with 1/page. A URL ending in 1.jpg
        // gives its own type whatever the fallback says.
        links.fallbackType = QString::fromUtf8(c.fallback);
        DownloadList list;
        addNumberedLinks(list, links);
        ASSERT_EQ(list.count(), 3);
        // The last link is looked at, to show that the type taken from the first URL reaches the
        // others.
        EXPECT_EQ(list.item(3).fileType(), QString::fromUtf8(c.type)) << c.suffix;
    }
}

TEST(NumberedLinksTest, GeneratorTwoCountsInnerNumbersFirst)
{
    NumberedLinks links;
    links.prefix = QStringLiteral("http://h/x.asp?ID=");
    // The values are, in order: from, to, step, whether to pad, and the width to pad to.
    links.outer = {1, 2, 1, false, 1};
    links.middle = QStringLiteral("&xxx=");
    // With an inner counter each URL is prefix, outer number, middle, inner number, suffix, and
    // the name joins both numbers with a hyphen. The inner counter runs through 1 to 3 before the
    // outer one moves on, which makes 2 * 3 = 6 links.
    links.inner = Counter{1, 3, 1, false, 1};
    links.suffix = QStringLiteral("xxx");
    links.namePrefix = QStringLiteral("P");
    DownloadList list;
    EXPECT_EQ(addNumberedLinks(list, links), 6);
    EXPECT_EQ(names(list), (QStringList{"P1-1", "P1-2", "P1-3", "P2-1", "P2-2", "P2-3"}));
    EXPECT_EQ(list.item(1).url(), QStringLiteral("http://h/x.asp?ID=1&xxx=1xxx"));
    EXPECT_EQ(list.item(1).key, QStringLiteral("http://h/x.asp?ID=1&xxx=1xxxP1-1"));

    // Each counter pads to its own to-text.
    links.outer = {1, 9, 1, true, 1};
    // Width 3 turns the inner 1 into 001, while the outer 1 has width 1 and stays as it is. The
    // total is 9 * 100.
    links.inner = Counter{1, 100, 1, true, 3};
    links.namePrefix = QStringLiteral("第");
    EXPECT_EQ(generatedNames(links).value(0), QStringLiteral("第1-001"));
    EXPECT_EQ(links.count(), 900);
}

TEST(NumberedLinksTest, CountingEndsAtTheTopOfItsWidth)
{
    // Adding the step to the largest 32-bit number must not wrap round to a negative one. From top
    // - 2 in steps of 2 there are two numbers, and the second is top itself.
    const qint64 top = std::numeric_limits<qint32>::max();
    const qint64 bottom = std::numeric_limits<qint32>::min();
    const struct {
        Counter counter;
        qint64 size;
        // The last number may lie below the end: 32760 in steps of 5 gives 32765, and the next,
        // 32770, would be past 32767.
        qint64 lastNumber;
    } cases[] = {
        {{top - 2, top, 2, false, 0}, 2, top}, {{0, top, top, false, 0}, 2, top},
        {{top, top, 1, false, 0}, 1, top},     {{32760, 32767, 5, false, 0}, 2, 32765},
        {{1, 5, 0, false, 0}, 5, 5},  // a step below 1 counts as 1
        {{1, 5, -3, false, 0}, 5, 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.counter.size(), c.size);
        NumberedLinks links;
        links.outer = c.counter;
        QStringList made = generatedNames(links);
        ASSERT_EQ(made.size(), c.size);
        EXPECT_EQ(made.last(), QString::number(c.lastNumber));
    }
    NumberedLinks whole;
    // This range holds one number more than an unsigned 32-bit integer can express, so the count
    // has to be 64 bits wide. Just the count is taken here; walking the range would make over four
    // billion links.
    whole.outer = {bottom, top, 1, false, 0};
    EXPECT_EQ(whole.count(), qint64(1) << 32) << "the size is known before anything is made";
}

TEST(NumberedLinksTest, NumberBoxesAndTheStepBox)
{
    const qint64 lo = std::numeric_limits<qint32>::min();
    const qint64 hi = std::numeric_limits<qint32>::max();
    const struct {
        const char* text;
        // No value means the text was refused, which is not the same as the number 0. The two
        // columns read the same text within different limits: 32768 passes with the 32-bit ones
        // and is one too many for the 16-bit ones.
        std::optional<qint64> number32;
        std::optional<qint64> number16;
        // A text that reads as 1 or more stays exactly as typed, blanks and fraction included. One
        // that is no number, rounds to 0, is negative or exceeds the 32-bit limits is replaced by
        // "1".
        const char* step;
    } cases[] = {
        {"3", 3, 3, "3"},
        {" 12 ", 12, 12, " 12 "},
        {"2.5", 2, 2, "2.5"},
        {"3.5", 4, 4, "3.5"},
        {"0", 0, 0, "1"},
        {"0.4", 0, 0, "1"},
        {"-2", -2, -2, "1"},
        {"", std::nullopt, std::nullopt, "1"},
        {"  ", std::nullopt, std::nullopt, "1"},
        {"abc", std::nullopt, std::nullopt, "1"},
        {"32768", 32768, std::nullopt, "32768"},
        {"-32769", -32769, std::nullopt, "1"},
        {"2147483648", std::nullopt, std::nullopt, "1"},
        {"nan", std::nullopt, std::nullopt, "1"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(wholeNumber(text, lo, hi), c.number32) << c.text;
        EXPECT_EQ(wholeNumber(text, -32768, 32767), c.number16) << c.text;
        EXPECT_EQ(correctedStep(text), QString::fromUtf8(c.step)) << c.text;
    }
}

TEST(NumberedLinksTest, TheListHoldsFewerLinksTheLongerTheyAre)
{
    const NumberedLinks plain = generatorOne("1", "100", "1", false);
    // The prefix grows to 2009 characters and nothing else changes, so the lower capacity comes
    // from the longer text alone. The temporary UTF-8 bytes live until the end of this statement,
    // and generatorOne copies them before that.
    const NumberedLinks longPrefix =
        generatorOne("1", "100", "1", false, QString(QStringLiteral("http://h/") + QString(2000, u'x')).toUtf8());
    EXPECT_GT(listCapacity(plain), 4'000'000) << "a few million short links fit";
    EXPECT_LT(listCapacity(plain), 5'000'000);
    EXPECT_LT(listCapacity(longPrefix), 300'000);
    NumberedLinks two = plain;
    two.outer = {1, 32767, 1, false, 5};
    two.inner = Counter{1, 32767, 1, false, 5};
    // 32767 * 32767 is over a billion links. The comparison needs no generated link, so it can be
    // made before any work starts.
    EXPECT_GT(two.count(), listCapacity(two));
}

TEST(NumberedLinksTest, ALongRangeGoesInWhileTheEventLoopRuns)
{
    DownloadList list;
    bool timerRan = false;
    // A timer of 0 fires when events are next processed. Nothing else in this test does that, so
    // the flag can be set only from within addNumberedLinks.
    QTimer::singleShot(0, [&] { timerRan = true; });
    std::vector<qint64> reported;
    const NumberedLinks links = generatorOne("1", "400000", "1", false);
    EXPECT_EQ(addNumberedLinks(list, links,
                               [&](qint64 done, qint64 total) {
                                   EXPECT_EQ(total, 400000);
                                   // The list was empty at the start, so the number done must
                                   // equal its count at each report.
                                   EXPECT_EQ(done, list.count()) << "progress tells what is in";
                                   reported.push_back(done);
                                   // Returning true lets the work go on; false stops it, as the
                                   // second half of the test does.
                                   return true;
                               }),
              400000);
    EXPECT_TRUE(timerRan) << "other work went on between the parts";
    EXPECT_GE(reported.size(), 2u);
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    EXPECT_EQ(list.item(400000).linkName, QStringLiteral("400000"));

    // Stopped by its progress, it keeps what went in.
    DownloadList stopped;
    // How many links are in by the first report is not fixed, so the checks are relative: the
    // return value is the list's count, and the last item carries that number as its name.
    const int added = addNumberedLinks(stopped, links, [](qint64, qint64) { return false; });
    EXPECT_EQ(added, stopped.count());
    EXPECT_LT(added, 400000);
    EXPECT_EQ(stopped.item(added).linkName, QString::number(added));
}

TEST(NumberedLinksTest, ClipboardTextAsPrefix)
{
    EXPECT_TRUE(usableAsUrlPrefix(QStringLiteral("http://h/p?id=")));
    // The scheme may be in capitals and a trailing line break is tolerated, but a text without a
    // scheme is refused.
    EXPECT_TRUE(usableAsUrlPrefix(QStringLiteral("FTP://h/\n")));
    EXPECT_FALSE(usableAsUrlPrefix(QStringLiteral("www.h.com/")));
    // The start is 9 characters long, so the whole text has exactly 2048, the longest that is
    // accepted.
    const QString page = QStringLiteral("http://h/") + QString(2048 - 9, u'a');
    EXPECT_TRUE(usableAsUrlPrefix(page));
    EXPECT_FALSE(usableAsUrlPrefix(page + u'a')) << "a copied page is no prefix";
}

// ---- find

TEST(FindItemsTest, SelectsMatchesAndClearsTheRest)
{
    const struct {
        const char* what;
        const char* text;
        FindTarget target;
        FindMatch match;
        FindShow show;
        QStringList selected;
    } cases[] = {
        {"exact name, all", "abc", FindTarget::LinkName, FindMatch::Exact, FindShow::All, {"ABC", "abc"}},
        {"partial URL, all", "/img/", FindTarget::Url, FindMatch::Partial, FindShow::All, {"ABC", "abcd", "其他"}},
        {"partial name, first", "abc", FindTarget::LinkName, FindMatch::Partial, FindShow::First, {"ABC"}},
        {"exact name, first", "ABCD", FindTarget::LinkName, FindMatch::Exact, FindShow::First, {"abcd"}},
        {"exact URL, first", "HTTP://H/B", FindTarget::Url, FindMatch::Exact, FindShow::First, {"abc"}},
        {"Chinese name", "其", FindTarget::LinkName, FindMatch::Partial, FindShow::All, {"其他"}},
        {"nothing", "zzz", FindTarget::LinkName, FindMatch::Partial, FindShow::All, {}},
    };
    for (const auto& c : cases) {
        // Case is ignored even in an exact match, so "abc" finds both ABC and abc but not abcd. No
        // two names have the same spelling, which lets the checks below tell the items apart.
        DownloadList list = makeList({{"ABC", "http://h/IMG/a"},
                                      {"abc", "http://h/b"},
                                      {"abcd", "http://h/img/c"},
                                      {"其他", "http://h/Img/d"},
                                      {"x", "http://h/x"}});
        // x matches none of the searches, so each of them has to clear this selection, including
        // the one that finds nothing.
        list.setSelected(5, true);
        // Returns the index of the first match, or 0. That match also becomes the current item,
        // whether all matches are selected or just the first.
        const int first = findItems(list, QString::fromUtf8(c.text), c.target, c.match, c.show);
        EXPECT_EQ(test::columnTexts(list, 0, test::isSelected), c.selected) << c.what;
        if (c.selected.isEmpty()) {
            EXPECT_EQ(first, 0) << c.what;
        } else {
            ASSERT_GT(first, 0) << c.what;
            EXPECT_EQ(list.item(first).linkName, c.selected.first()) << c.what;
            EXPECT_EQ(list.currentIndex(), first) << c.what;
        }
    }
}

TEST(FindItemsTest, EmptyTextChangesNothing)
{
    DownloadList list = makeList({{"a"}, {"b"}});
    list.setSelected(2, true);
    // The return value is 0 as for a search without a match, but here the old selection stays.
    EXPECT_EQ(findItems(list, QString(), FindTarget::LinkName, FindMatch::Partial, FindShow::All), 0);
    EXPECT_EQ(test::columnTexts(list, 0, test::isSelected), QStringList{"b"});
}

// ---- cleaning

TEST(CleaningTest, RemovalByPropertyKeepsTheOrderOfTheRest)
{
    const struct {
        ItemProperty property;
        QStringList left;
    } cases[] = {
        {ItemProperty::Unchecked, {"A", "C"}},
        {ItemProperty::Checked, {"B", "D"}},
        {ItemProperty::Selected, {"A", "D"}},
        {ItemProperty::Unselected, {"B", "C"}},
    };
    for (const auto& c : cases) {
        DownloadList list = makeList({{"A", "", "", true}, {"B"}, {"C", "", "", true}, {"D"}});
        // B and C are selected, A and C are checked. The four items thus cover each mix of the two
        // marks, and testing the wrong mark or the wrong way round would leave different names.
        list.setSelected(2, true);
        list.setSelected(3, true);
        EXPECT_EQ(removeByProperty(list, c.property), 2);
        EXPECT_EQ(names(list), c.left);
    }
}

TEST(CleaningTest, DuplicatesByNameAndUrl)
{
    const struct {
        const char* what;
        std::initializer_list<Row> rows;
        QStringList left;  // link names after the descending sort, top to bottom
        // Empty where the names alone settle the result; the URLs are then not compared.
        QStringList leftUrls;
    } cases[] = {
        {"case and a trailing blank do not matter",
         {{"Page", "http://H/a"}, {"page", "http://h/A "}},
         {"Page"},
         {"http://H/a"}},
        {"same name, other URL", {{"a", "http://h/1"}, {"a", "http://h/2"}}, {"a", "a"}, {"http://h/1", "http://h/2"}},
        {"other name, same URL", {{"a", "http://h/1"}, {"b", "http://h/1"}}, {"b", "a"}, {"http://h/1", "http://h/1"}},
        {"the first of a group stays",
         {{"n", "http://h/1"}, {"n", "http://h/2"}, {"n", "http://h/1"}},
         {"n", "n"},
         {"http://h/1", "http://h/2"}},
        {"Chinese names", {{"粘贴网址", "http://h/1"}, {"粘贴网址", "http://h/1"}}, {"粘贴网址"}, {"http://h/1"}},
        // Equal names are only compared with their neighbours: a blank in front sorts " b" apart from "b".
        {"neighbours only", {{" b", "http://h/1"}, {"a", "http://h/2"}, {"b", "http://h/1"}}, {"b", "a", " b"}, {}},
    };
    for (const auto& c : cases) {
        DownloadList list = makeList(c.rows);
        // The list is first sorted by link name, which brings equal names together; on a new list
        // this comes out descending. URLs are then compared within a group of equal names: n with
        // the URLs 1, 2, 1 loses its third item although 2 stands between. Equal names keep their
        // order in the sort, so the earlier item survives.
        removeDuplicates(list);
        EXPECT_EQ(names(list), c.left) << c.what;
        if (!c.leftUrls.isEmpty()) {
            EXPECT_EQ(test::columnTexts(list, UrlColumn), c.leftUrls) << c.what;
        }
    }
}

TEST(CleaningTest, DuplicateRemovalFlipsTheSortAndKeepsTheSurvivorAsItWas)
{
    DownloadList list = makeList({{"b", "http://h/b"}, {"a", "http://h/x", "zip", true}, {"c"}, {"A", "http://h/X"}});
    // a and A have the same name and URL apart from case. a was added first, so it stays, along
    // with its mark and its type.
    EXPECT_EQ(removeDuplicates(list), 1);
    EXPECT_EQ(names(list), (QStringList{"c", "b", "a"}));
    EXPECT_EQ(list.sortColumn(), 0);
    // Direction 1 is descending and 0 is ascending.
    EXPECT_EQ(list.sortDirection(), 1);
    EXPECT_TRUE(list.item(3).checked);
    EXPECT_EQ(list.item(3).fileType(), QStringLiteral("zip"));

    // The sort happens even when there is nothing to remove, so each run on two or more items
    // flips the order.
    EXPECT_EQ(removeDuplicates(list), 0);
    EXPECT_EQ(names(list), (QStringList{"a", "b", "c"})) << "a second run sorts the other way";
    EXPECT_EQ(list.sortDirection(), 0);

    DownloadList one = makeList({{"a"}});
    // Header 3 is sort column 2. Had the single item been sorted by name, the column would read 0
    // afterwards.
    one.headerClicked(3);
    EXPECT_EQ(removeDuplicates(one), 0);
    EXPECT_EQ(one.sortColumn(), 2) << "a single item is left alone";
}

TEST(CleaningTest, NameLengthLimitAndRemoval)
{
    const struct {
        const char* text;
        // A number beyond the 16-bit range is pulled to the nearer end, where wholeNumber would
        // give no value: 99999 becomes 32767. Texts that are no number give no limit.
        std::optional<int> limit;
    } limits[] = {
        {"3", 3},
        {" 3 ", 3},
        {"2.5", 2},
        {"99999", 32767},
        {"-99999", -32768},
        {"1e9", 32767},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const auto& c : limits)
        EXPECT_EQ(nameLengthLimit(QString::fromUtf8(c.text)), c.limit) << c.text;

    const struct {
        int limit;
        bool atMost;
        QStringList left;
    } cases[] = {
        {3, true, {"abcd", "中文字符"}},
        {3, false, {"a", "ab"}},
        {32767, true, {}},
        {-32768, true, {"a", "ab", "abc", "abcd", "中文字", "中文字符"}},
    };
    for (const auto& c : cases) {
        DownloadList list = makeList({{"a"}, {"ab"}, {"abc"}, {"abcd"}, {"中文字"}, {"中文字符"}});
        // The limit itself is included both ways, so with 3 the names of exactly three characters
        // go in either case. Length counts characters and not bytes, so three Chinese characters
        // count as 3.
        removeByNameLength(list, c.limit, c.atMost);
        EXPECT_EQ(names(list), c.left) << c.limit << (c.atMost ? " at most" : " at least");
    }
}

// ---- name and URL edits

TEST(ItemEditsTest, TrimmingAtTheMarker)
{
    const struct {
        const char* marker;
        // True keeps the text in front of the marker, false the text behind it.
        bool front;
        const char* name;
        const char* after;
    } cases[] = {
        {"-", true, "Chapter 1 - My Site", "Chapter 1"},
        {"-", false, "Chapter 1 - My Site", "My Site"},
        {"-", false, "a - b - c", "b - c"},
        {"-", true, "- at the start", "- at the start"},
        {"-", false, "at the end -", "at the end -"},
        {"ABC", true, "xxabcyy", "xx"},
        {"ABC", false, "xxabcyy", "yy"},
        {"－", true, "第一章－某网站", "第一章"},
        {"|", true, "no marker", "no marker"},
        {"", true, "a - b", "a - b"},
    };
    for (const auto& c : cases) {
        DownloadList list = makeList({{c.name, "", "", true}, {c.name}});
        // The first marker is where the name is cut, case is ignored, and blanks at the ends of
        // the kept part are dropped: "a - b - c" becomes "b - c". A name stays whole when the
        // marker is empty or not found, or when the cut would leave nothing, as with "- at the
        // start" and front set.
        trimLinkNames(list, QString::fromUtf8(c.marker), c.front);
        EXPECT_EQ(list.item(1).linkName, QString::fromUtf8(c.after)) << c.marker << " in " << c.name;
        EXPECT_EQ(list.item(2).linkName, QString::fromUtf8(c.name)) << "unchecked items stay";
    }
}

TEST(ItemEditsTest, ReplaceInTheUrlsOfCheckedItems)
{
    const struct {
        const char* find;
        const char* replacement;
        const char* url;
        const char* after;
    } cases[] = {
        {"HTTP", "ftp", "http://h/Http/hTTp.zip", "ftp://h/ftp/ftp.zip"},
        {"aa", "b", "http://h/aaa", "http://h/ba"},  // no overlaps, left to right
        {"a", "aa", "http://h/a", "http://h/aa"},    // the replacement is not searched again
        {"", "x", "http://h/a", "http://h/a"},
    };
    for (const auto& c : cases) {
        DownloadList list = makeList({{"1", c.url, "zip", true}, {"2", c.url}});
        // Case is ignored, so all three spellings of http in the first row become ftp. In aaa the
        // first two letters are taken and the search goes on behind them, leaving ba.
        replaceInCheckedUrls(list, QString::fromUtf8(c.find), QString::fromUtf8(c.replacement));
        EXPECT_EQ(list.item(1).url(), QString::fromUtf8(c.after)) << c.find;
        EXPECT_EQ(list.item(1).fileType(), QStringLiteral("zip")) << "file types stay";
        EXPECT_EQ(list.item(2).url(), QString::fromUtf8(c.url)) << "unchecked items stay";
    }
}

TEST(ItemEditsTest, RepairAndFileTypes)
{
    DownloadList list =
        makeList({{"a", "http://h/a.zip", "zip", true}, {"b", "http://h/b", "", false}, {"c", "", "htm", true}});
    // The URL is stored without its outer blanks and the file type is taken from it anew, so the
    // old zip goes away.
    EXPECT_TRUE(repairUrl(list, 1, QStringLiteral("  http://h/page  ")));
    EXPECT_EQ(list.item(1).url(), QStringLiteral("http://h/page"));
    EXPECT_EQ(list.item(1).fileType(), QString()) << "no extension, no type";
    // A blank text is refused and the item keeps the URL it had.
    EXPECT_FALSE(repairUrl(list, 2, QStringLiteral("   ")));
    EXPECT_EQ(list.item(2).url(), QStringLiteral("http://h/b"));

    EXPECT_EQ(setCheckedFileTypes(list, QStringLiteral("rar")), 2);
    EXPECT_EQ(list.item(3).fileType(), QStringLiteral("rar"));
    // The empty type is a valid value that clears the cell. Both checked items are counted again,
    // and b, which is unchecked, is not touched.
    EXPECT_EQ(setCheckedFileTypes(list, QString()), 2);
    EXPECT_EQ(list.item(1).fileType(), QString());
    EXPECT_EQ(list.item(2).fileType(), QString());
    // Repairing the URL did not rebuild the key: it is still the first URL, the name and the 0
    // that makeList added.
    EXPECT_EQ(list.item(1).key, QStringLiteral("http://h/a.zipa0")) << "keys stay as they were given";
}
