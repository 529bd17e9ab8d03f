// What a client of the remote control sends: however the bytes of a request are split as they
// arrive, the reader comes to the same end and the same request within its bounds; every body and
// every WebSocket message gets a JSON-RPC answer, one per request of a batch, and a refused call
// changes nothing it should not.
#include "Fuzz.h"
#include "core/download/RunStatus.h"
#include "core/list/DownloadList.h"
#include "core/remote/HttpRequestReader.h"
#include "core/remote/RpcMethods.h"
#include "core/store/Database.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace quorvex;
using namespace quorvex::remote;
using namespace quorvex::fuzz;

namespace {
// A run that holds nothing: the methods fall back on the list.
class NoRun : public RunControl {
public:
    RunStatus status() const override { return {}; }
    std::vector<ItemStatus> items() const override { return {}; }
    // No key is known to this run, so a lookup by key gives nullopt, just as the keyed stop() and
    // restart() below report false.
    std::optional<ItemStatus> itemStatus(const QString&) const override { return std::nullopt; }
    void stop() override {}
    bool stop(const QString&) override { return false; }
    bool restart(const QString&) override { return false; }
    void setItemsAtOnce(int) override {}
    void setSpeedLimit(const SpeedLimit&) override {}
    void setFolder(const QString&) override {}
    void addObserver(RunObserver*) override {}
    void removeObserver(RunObserver*) override {}
};

// One database serves every input of the process: the first call creates and opens it in a
// temporary folder, later calls find it open and skip both steps. What an input stores there would
// therefore outlive it, unlike its list, which is made anew each time.
store::Database& database()
{
    // Declared before the database so that it is destroyed after it: statics go in reverse order,
    // and the folder deletes its files when it goes.
    static QTemporaryDir folder;
    static store::Database db;
    if (!db.isOpen()) {
        check(store::createDatabase(folder.filePath(store::databaseFileName), QStringLiteral("k")), "a database");
        check(db.open(folder.path(), QStringLiteral("k")), "the database opens");
    }
    return db;
}

void checkAnswer(const RpcMethods::Answer& answer, QByteArrayView message)
{
    check(answer.status == 200 || answer.status == 400 || answer.status == 500, "an HTTP status aria2 answers");
    const QJsonDocument document = QJsonDocument::fromJson(answer.body);
    check(document.isObject() || document.isArray(), "the answer is JSON");
    const QJsonDocument asked = QJsonDocument::fromJson(message.toByteArray());
    // A message that is no JSON array, broken JSON included, skips this check. An empty array does
    // not: its answer has to be an empty array too.
    if (asked.isArray() && asked.array().size() <= maxCalls)
        check(document.isArray() && document.array().size() == asked.array().size(), "one answer per request");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so these
    // are static like the application itself, which may exist only once per process.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    if (size == 0)
        return 0;
    // Between 1 and 97 bytes, never 0, which would keep the loop below from advancing. A first
    // byte of 200 gives 7, so 20 bytes arrive as 7, 7 and 6.
    const qsizetype part = 1 + data[0] % 97;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    HttpRequestReader whole;
    whole.take(bytes);
    HttpRequestReader parts;
    // Feeding stops once the reader has left More, so bytes after a finished or refused request
    // reach only the whole reader and must not alter its end.
    for (qsizetype at = 0; at < bytes.size() && parts.state() == HttpRequestReader::State::More; at += part)
        parts.take(QByteArrayView(bytes).sliced(at, std::min(part, bytes.size() - at)));
    check(whole.state() == parts.state(), "the parts come to the same end as the whole");
    if (whole.state() == HttpRequestReader::State::Done) {
        const HttpRequest& a = whole.request();
        const HttpRequest& b = parts.request();
        check(a.method == b.method && a.path == b.path && a.query == b.query && a.headers == b.headers &&
                  a.body == b.body,
              "and to the same request");
        check(a.body.size() <= limits::message && a.headers.size() <= limits::headerLines, "within the bounds");
    }

    DownloadList list;
    NoRun run;
    RemoteSetup setup;
    setup.secret = QStringLiteral("s");
    setup.dir = QStringLiteral("/tmp/fuzz-save/");
    RpcMethods methods(list, run, database(), setup);
    if (whole.state() == HttpRequestReader::State::Done) {
        checkAnswer(methods.answer(whole.request().body), whole.request().body);
        // The answer is not looked at here, but whatever the query adds lands in the same list and
        // is covered by the address check below.
        methods.answerQuery(whole.request().query);
    }
    // The same bytes as a WebSocket message.
    checkAnswer(methods.answer(bytes), bytes);
    // Items are numbered from 1, so count() itself is a valid index.
    for (int i = 1; i <= list.count(); ++i)
        check(list.item(i).url().startsWith(QLatin1String("http"), Qt::CaseInsensitive) ||
                  list.item(i).url().startsWith(QLatin1String("ftp"), Qt::CaseInsensitive),
              "only http, https and ftp items are added");
    // The keys have to be gathered while the list still exists. Clearing their extras keeps the
    // shared database from carrying them into the next input.
    store::removeItemExtras(database(), [&] {
        QStringList keys;
        for (int i = 1; i <= list.count(); ++i)
            keys << list.item(i).key;
        return keys;
    }());
    return 0;
}
