// The console over HTTP on a free loopback port: the page and its policy,
// the state, changes of the operator's values, the guards against other
// sites and against requests without the token, and reprints.

#include "ConsoleServer.h"
#include "TestDatabase.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>

namespace {

using console::ConsoleOptions;
using console::ConsoleServer;
using Headers = QList<QPair<QByteArray, QByteArray>>;

constexpr int kPatienceMs = 30000;

struct Reply {
    int status = 0;
    Headers headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const { return console::headerValue(headers, name); }
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// The reply is whole once its headers and Content-Length bytes of body came.
std::optional<Reply> parseReply(const QByteArray& data)
{
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    Reply reply;
    const QList<QByteArray> lines = data.left(end).split('\n');
    reply.status = lines.value(0).split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            reply.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    reply.body = data.mid(end + 4);
    if (reply.body.size() < reply.header("Content-Length").toLongLong())
        return std::nullopt;
    return reply;
}

// Sends the request from a thread of its own, with a blocking socket, while
// this thread runs the console's event loop.
Reply exchange(quint16 port, const QByteArray& request)
{
    auto answer = std::async(std::launch::async, [port, request] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(kPatienceMs))
            return std::optional<Reply>();
        socket.write(request);
        QByteArray data;
        while (socket.waitForReadyRead(kPatienceMs)) {
            data += socket.readAll();
            if (std::optional<Reply> reply = parseReply(data))
                return reply;
        }
        return parseReply(data);
    });
    while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::optional<Reply> reply = answer.get();
    return reply ? *reply : Reply{};
}

class ConsoleTest : public ::testing::Test {
protected:
    ConsoleTest()
    {
        database.run(QStringLiteral("INSERT INTO N_DEPART (ISN, GNOS) VALUES (1, 'Centrālā noliktava');\n"
                                    "INSERT INTO N_DEPART (ISN, GNOS) VALUES (2, 'Veikals Centrs');\n"
                                    "INSERT INTO N_DEPART (ISN, GNOS) VALUES (3, 'Veikals Jūrmala');"));
        const operator_state::PrintLock::Held held = printLock.acquire();
        operatorDatabase.openDepartmentLists(held);
    }

    void start(const ConsoleOptions& options = {QHostAddress::LocalHost, 0, {}})
    {
        server = std::make_unique<ConsoleServer>(options, backend());
        port = server->port();
    }

    console::ConsoleBackend backend()
    {
        return {values, operatorDatabase, journal, [this] { return status; },
                [this](std::int32_t waybillIsn, const QString& requester) {
                    const std::lock_guard lock(reprintMutex);
                    reprinted.append({waybillIsn, requester});
                }};
    }

    Reply request(const QByteArray& method, const QByteArray& path, const Headers& headers = {}, const QByteArray& body = {})
    {
        QByteArray text = method + ' ' + path + " HTTP/1.1\r\n";
        if (console::headerValue(headers, "Host").isEmpty())
            text += "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
        for (const auto& [name, value] : headers) {
            if (!value.isEmpty())
                text += name + ": " + value + "\r\n";
        }
        text += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        return exchange(port, text);
    }

    // A change as the console's page sends it; `headers` add to or, with an
    // empty value, take away from the page's own.
    Reply post(const QByteArray& path, const QByteArray& body, const Headers& headers = {})
    {
        Headers sent = {{"Content-Type", "application/json"},
                        {"X-Kelvo-Console", "1"},
                        {"Origin", "http://127.0.0.1:" + QByteArray::number(port)},
                        {"Sec-Fetch-Site", "same-origin"}};
        for (const auto& header : headers) {
            sent.removeIf([&](const auto& own) { return own.first.compare(header.first, Qt::CaseInsensitive) == 0; });
            sent.append(header);
        }
        return request("POST", path, sent, body);
    }

    testsupport::TestDatabase database;
    operator_state::PrintLock printLock;
    operator_state::OperatorDatabase operatorDatabase{database.options(db::TransactionMode::Explicit), printLock};
    operator_state::OperatorValues values;
    printing::PrintJournal journal;
    console::ServerStatus status;
    std::mutex reprintMutex;
    QList<QPair<std::int32_t, QString>> reprinted;
    std::unique_ptr<ConsoleServer> server;
    quint16 port = 0;
};

TEST_F(ConsoleTest, ServesThePageAndItsFilesUnderAPolicyThatLoadsNothingFromElsewhere)
{
    start();
    const struct {
        const char* path;
        const char* type;
        const char* content;
    } files[] = {
        {"/", "text/html", "Kelvo operatora konsole"},
        {"/console.js", "text/javascript", "/api/state"},
        {"/console.css", "text/css", "font-family"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.path);
        const Reply reply = request("GET", file.path);
        EXPECT_EQ(reply.status, 200);
        EXPECT_TRUE(reply.header("Content-Type").startsWith(file.type));
        EXPECT_TRUE(reply.body.contains(file.content));
        EXPECT_TRUE(reply.header("Content-Security-Policy").startsWith("default-src 'none'"));
        EXPECT_TRUE(reply.header("Content-Security-Policy").contains("frame-ancestors 'none'"));
        EXPECT_EQ(reply.header("X-Content-Type-Options"), "nosniff");
    }
    EXPECT_EQ(request("GET", "/etc/passwd").status, 404);
    EXPECT_EQ(request("GET", "/api/unknown").status, 404);
    EXPECT_EQ(request("DELETE", "/api/state").status, 405);
}

TEST_F(ConsoleTest, StateHoldsTheSettingsTheListsTheServerAndTheNewestPrintsFirst)
{
    values.setDateFrom(QDate(2026, 12, 1));
    values.setDateTo(QDate(2026, 12, 10));
    values.setSendingDepartment(1);
    values.setCopies(3);
    status.listenAddress = QStringLiteral("0.0.0.0:9999");
    status.databaseReachable = false;
    status.databaseError = QStringLiteral("Unable to complete network request");
    status.nextWaybillNumber = QStringLiteral("9171900002");
    // The container keeps the times in UTC; the console shows local time
    // (the tests run in Riga's zone, two hours ahead in December).
    status.handhelds = {{QStringLiteral("10.0.0.7:40112"), QDateTime(QDate(2026, 12, 10), QTime(6, 0), Qt::UTC), 12,
                         QDateTime(QDate(2026, 12, 10), QTime(6, 5, 30), Qt::UTC)}};
    printing::PrintEntry older;
    older.waybillIsn = 11;
    older.outcome = printing::PrintOutcome::Printed;
    printing::PrintEntry newer;
    newer.waybillIsn = 12;
    newer.waybillNumber = QStringLiteral("PL9171900001");
    newer.outcome = printing::PrintOutcome::Failed;
    newer.error = QStringLiteral("Cannot make the folder /x");
    journal.add(older);
    journal.add(newer);
    start();

    const Reply reply = request("GET", "/api/state");
    ASSERT_EQ(reply.status, 200);
    const QJsonObject state = reply.json();
    const QJsonObject settings = state["settings"].toObject();
    EXPECT_EQ(settings["dateFrom"].toString(), "01.12.2026");
    EXPECT_EQ(settings["dateTo"].toString(), "10.12.2026");
    EXPECT_EQ(settings["sendingDepartment"].toInt(), 1);
    EXPECT_TRUE(settings["hiddenDepartment"].isNull());
    EXPECT_EQ(settings["copies"].toInt(), 3);
    const QJsonArray sending = state["departments"].toObject()["sending"].toArray();
    ASSERT_EQ(sending.size(), 3);
    EXPECT_EQ(sending[0].toObject()["name"].toString(), QStringLiteral("Centrālā noliktava"));
    const QJsonObject serverState = state["server"].toObject();
    EXPECT_EQ(serverState["listen"].toString(), "0.0.0.0:9999");
    EXPECT_FALSE(serverState["databaseReachable"].toBool(true));
    EXPECT_EQ(serverState["databaseError"].toString(), "Unable to complete network request");
    EXPECT_EQ(serverState["nextWaybillNumber"].toString(), "9171900002");
    EXPECT_TRUE(serverState["runningPrint"].isNull());
    const QJsonObject handheld = serverState["handhelds"].toArray()[0].toObject();
    EXPECT_EQ(handheld["peer"].toString(), "10.0.0.7:40112");
    EXPECT_EQ(handheld["since"].toString(), "10.12.2026 08:00:00");
    EXPECT_EQ(handheld["requests"].toInt(), 12);
    EXPECT_EQ(handheld["lastRequest"].toString(), "10.12.2026 08:05:30");
    const QJsonArray prints = state["journal"].toArray();
    ASSERT_EQ(prints.size(), 2);
    EXPECT_EQ(prints[0].toObject()["isn"].toInt(), 12);
    EXPECT_EQ(prints[0].toObject()["outcome"].toString(), "failed");
    EXPECT_EQ(prints[0].toObject()["error"].toString(), "Cannot make the folder /x");
    EXPECT_EQ(prints[1].toObject()["isn"].toInt(), 11);
}

struct SettingsCase {
    const char* name;
    const char* body;
    int status;
    operator_state::OperatorSnapshot expected;  // from the start values below
};

// Start: 01.12.2026 to 10.12.2026, sending 1, hidden 2, 2 copies.
const operator_state::OperatorSnapshot kStart{{2026, 12, 1}, {2026, 12, 10}, 1, 2, 2, 0};

operator_state::OperatorSnapshot startWith(const std::function<void(operator_state::OperatorSnapshot&)>& change)
{
    operator_state::OperatorSnapshot snapshot = kStart;
    change(snapshot);
    return snapshot;
}

const SettingsCase kSettingsCases[] = {
    {"DateFrom", R"({"dateFrom": "24.11.2026"})", 200, startWith([](auto& s) { s.dateFrom = {2026, 11, 24}; })},
    {"BothDates", R"({"dateFrom": "02.01.2027", "dateTo": "03.01.2027"})", 200,
     startWith([](auto& s) { s.dateFrom = {2027, 1, 2}; s.dateTo = {2027, 1, 3}; })},
    {"Today", R"({"today": true})", 200,
     startWith([](auto& s) { s.dateFrom = s.dateTo = QDate::currentDate(); })},
    {"SendingDepartment", R"({"sendingDepartment": 3})", 200, startWith([](auto& s) { s.sendingDepartment = 3; })},
    {"HiddenDepartment", R"({"hiddenDepartment": 3})", 200, startWith([](auto& s) { s.hiddenDepartment = 3; })},
    {"HiddenDepartmentCleared", R"({"hiddenDepartment": 0})", 200, startWith([](auto& s) { s.hiddenDepartment = 0; })},
    {"HiddenDepartmentClearedByNull", R"({"hiddenDepartment": null})", 200,
     startWith([](auto& s) { s.hiddenDepartment = 0; })},
    {"NegativeCopiesAsTheWindowTakesThem", R"({"copies": -1})", 200, startWith([](auto& s) { s.copies = -1; })},
    // Refused whole: nothing changes.
    {"DateInAnotherFormat", R"({"dateFrom": "2026-11-24"})", 400, kStart},
    {"NoSuchDate", R"({"dateTo": "31.02.2026"})", 400, kStart},
    {"OneBadValueAmongGoodOnes", R"({"dateFrom": "24.11.2026", "copies": 2.5})", 400, kStart},
    {"DepartmentNotListed", R"({"sendingDepartment": 99})", 400, kStart},
    {"SendingDepartmentCannotBeCleared", R"({"sendingDepartment": 0})", 400, kStart},
    {"CopiesAsText", R"({"copies": "3"})", 400, kStart},
    {"CopiesBeyondAnInteger", R"({"copies": 3000000000})", 400, kStart},
    {"UnknownSetting", R"({"copies": 3, "vatRate": 21})", 400, kStart},
    {"NotAnObject", R"([1, 2])", 400, kStart},
    {"NotJson", R"(copies=3)", 400, kStart},
};

class ConsoleSettingsTest : public ConsoleTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(ConsoleSettingsTest, ChangeAppliesWholeOrNotAtAll)
{
    values.setDateFrom(kStart.dateFrom);
    values.setDateTo(kStart.dateTo);
    values.setSendingDepartment(kStart.sendingDepartment);
    values.setHiddenDepartment(kStart.hiddenDepartment);
    values.setCopies(kStart.copies);
    start();
    int changes = 0;
    QObject::connect(&values, &operator_state::OperatorValues::changed, [&changes] { ++changes; });

    const Reply reply = post("/api/settings", GetParam().body);
    EXPECT_EQ(reply.status, GetParam().status);
    const operator_state::OperatorSnapshot now = values.snapshot();
    const operator_state::OperatorSnapshot& expected = GetParam().expected;
    EXPECT_EQ(now.dateFrom, expected.dateFrom);
    EXPECT_EQ(now.dateTo, expected.dateTo);
    EXPECT_EQ(now.sendingDepartment, expected.sendingDepartment);
    EXPECT_EQ(now.hiddenDepartment, expected.hiddenDepartment);
    EXPECT_EQ(now.copies, expected.copies);
    if (reply.status == 200) {
        // The answer is the new state; the window hears of the change.
        EXPECT_EQ(reply.json()["settings"].toObject()["copies"].toInt(), expected.copies);
        EXPECT_GT(changes, 0);
    } else {
        EXPECT_FALSE(reply.json()["error"].toString().isEmpty());
        EXPECT_EQ(changes, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleSettingsTest, ::testing::ValuesIn(kSettingsCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

struct ForeignCase {
    const char* name;
    Headers headers;
};

const ForeignCase kForeignCases[] = {
    {"WithoutTheConsoleHeader", {{"X-Kelvo-Console", ""}}},
    {"FromAnotherOrigin", {{"Origin", "http://evil.example"}}},
    {"FromAnotherSite", {{"Sec-Fetch-Site", "cross-site"}}},
    {"AsAFormPost", {{"Content-Type", "application/x-www-form-urlencoded"}}},
    {"AsPlainText", {{"Content-Type", "text/plain"}}},
    {"ToAHostNamedElsewhere", {{"Host", "evil.example:80"}}},
};

class ConsoleForeignTest : public ConsoleTest, public ::testing::WithParamInterface<ForeignCase> {};

TEST_P(ConsoleForeignTest, ChangeIsRefused)
{
    start();
    const Reply reply = post("/api/settings", R"({"copies": 7})", GetParam().headers);
    EXPECT_EQ(reply.status, 403);
    EXPECT_EQ(values.snapshot().copies, 2);
    EXPECT_EQ(post("/api/reprint", R"({"isn": 4})", GetParam().headers).status, 403);
    EXPECT_TRUE(reprinted.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleForeignTest, ::testing::ValuesIn(kForeignCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// A page elsewhere that points a name of its own at 127.0.0.1 gets nothing,
// not even the state.
TEST_F(ConsoleTest, OnLoopbackOnlyLoopbackHostsAreAnswered)
{
    start();
    const QByteArray port_ = QByteArray::number(port);
    for (const QByteArray& host : {"127.0.0.1:" + port_, "localhost:" + port_, "[::1]:" + port_}) {
        SCOPED_TRACE(host.toStdString());
        EXPECT_EQ(request("GET", "/api/state", {{"Host", host}}).status, 200);
    }
    for (const QByteArray& host : {"evil.example:" + port_, QByteArray("127.0.0.1:1"), QByteArray("127.0.0.1")}) {
        SCOPED_TRACE(host.toStdString());
        EXPECT_EQ(request("GET", "/api/state", {{"Host", host}}).status, 403);
        EXPECT_EQ(request("GET", "/", {{"Host", host}}).status, 403);
    }
}

TEST_F(ConsoleTest, OnAnotherAddressItDoesNotStartWithoutAToken)
{
    EXPECT_THROW(ConsoleServer({QHostAddress::AnyIPv4, 0, {}}, backend()), std::runtime_error);
}

TEST_F(ConsoleTest, WithATokenEveryRequestButThePageNeedsIt)
{
    start({QHostAddress::AnyIPv4, 0, "s3cret-token-of-the-test"});
    EXPECT_EQ(request("GET", "/").status, 200);  // the login form
    EXPECT_EQ(request("GET", "/api/state").status, 401);
    EXPECT_EQ(request("GET", "/api/state", {{"Authorization", "Bearer wrong"}}).status, 401);
    EXPECT_EQ(request("GET", "/api/state", {{"Cookie", "kelvo_console=guessed"}}).status, 401);
    EXPECT_EQ(post("/api/settings", R"({"copies": 7})").status, 401);
    EXPECT_EQ(post("/api/reprint", R"({"isn": 4})").status, 401);
    EXPECT_EQ(post("/api/login", R"({"token": "wrong"})").status, 403);
    EXPECT_EQ(values.snapshot().copies, 2);
    EXPECT_TRUE(reprinted.isEmpty());

    EXPECT_EQ(request("GET", "/api/state", {{"Authorization", "Bearer s3cret-token-of-the-test"}}).status, 200);
    const Reply login = post("/api/login", R"({"token": "s3cret-token-of-the-test"})");
    ASSERT_EQ(login.status, 204);
    const QByteArray cookie = login.header("Set-Cookie");
    EXPECT_TRUE(cookie.contains("HttpOnly"));
    EXPECT_TRUE(cookie.contains("SameSite=Strict"));
    EXPECT_FALSE(cookie.contains("s3cret"));
    const Headers session = {{"Cookie", cookie.left(cookie.indexOf(';'))}};
    EXPECT_EQ(request("GET", "/api/state", session).status, 200);
    EXPECT_EQ(post("/api/settings", R"({"copies": 7})", session).status, 200);
    EXPECT_EQ(values.snapshot().copies, 7);
}

TEST_F(ConsoleTest, ReprintRunsOnAnotherThreadForTheConsoleThatAsked)
{
    start();
    EXPECT_EQ(post("/api/reprint", R"({"isn": "4"})").status, 400);
    EXPECT_EQ(post("/api/reprint", R"({"isn": -4})").status, 400);
    const Reply reply = post("/api/reprint", R"({"isn": 4})");
    EXPECT_EQ(reply.status, 202);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    const auto reprints = [this] {
        const std::lock_guard lock(reprintMutex);
        return reprinted;
    };
    while (reprints().isEmpty() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(reprints().size(), 1);
    EXPECT_EQ(reprints()[0].first, 4);
    EXPECT_EQ(reprints()[0].second, "console 127.0.0.1");
}

}  // namespace

int main(int argc, char** argv)
{
    // A zone other than UTC, so that a time shown without its conversion
    // shows.
    qputenv("TZ", "Europe/Riga");
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
