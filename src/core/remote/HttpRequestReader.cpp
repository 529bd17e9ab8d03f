/*
 * Reads HTTP requests piece by piece from a connection and writes the responses. take() collects
 * bytes in pending_ until readHead() finds a whole head and checks it, then waits for the body
 * length the head announced. The state goes from More to Done or Refused; next() leads on from
 * Done, while Refused is final. Bytes beyond a finished request stay in pending_ and become the
 * start of the next one.
 */
#include "core/remote/HttpRequestReader.h"

namespace quorvex::remote {

namespace {
bool isTokenByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (!isTokenByte(c))
            return false;
    }
    return true;
}

// A field value may hold visible bytes, blanks and bytes of UTF-8; no control byte.
bool isFieldValue(QByteArrayView text)
{
    for (const char c : text) {
        // char may be signed; without the cast the bytes of UTF-8 from 0x80 up would be negative
        // and refused as control bytes.
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && b != '\t') || b == 0x7f)
            return false;
    }
    return true;
}

// Whether the comma-separated list of tokens holds the token, letter case ignored.
bool listHolds(const QByteArray& list, QByteArrayView token)
{
    // "keep-alive, Upgrade" therefore holds "upgrade".
    for (const QByteArray& part : list.split(',')) {
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
}  // namespace

QByteArray HttpRequest::header(QByteArrayView name) const
{
    // Names are compared exactly, which works because readHead() stores them in lower case;
    // callers must pass them so.
    for (const auto& [key, value] : headers) {
        if (key == name)
            return value;
    }
    return {};
}

bool HttpRequest::keepAlive() const
{
    const QByteArray connection = header("connection");
    // HTTP/1.1 keeps the connection unless told "close", HTTP/1.0 closes it unless told
    // "keep-alive".
    return minorVersion >= 1 ? !listHolds(connection, "close") : listHolds(connection, "keep-alive");
}

bool HttpRequest::isWebSocketUpgrade() const
{
    return method == "GET" && listHolds(header("upgrade"), "websocket") && listHolds(header("connection"), "upgrade");
}

// Returns the new state so that callers can refuse and leave in one statement. Later bytes are
// then ignored by take().
HttpRequestReader::State HttpRequestReader::refuse(int status)
{
    refusalStatus_ = status;
    pending_.clear();
    return state_ = State::Refused;
}

HttpRequestReader::State HttpRequestReader::take(QByteArrayView bytes)
{
    if (state_ != State::More) {
        if (state_ == State::Done)
            pending_.append(bytes);  // the next request's, kept for next()
        return state_;
    }
    pending_.append(bytes);
    if (!headRead_) {
        // Leaves when the request was refused or the head is still incomplete. A complete head
        // also reports More, so headRead_ has to tell the two apart.
        if (readHead() != State::More || !headRead_)
            return state_;
    }
    // A request without a body has length 0 and passes at once. A partial body is never put into
    // request_.
    if (pending_.size() < bodyLength_)
        return state_;
    request_.body = pending_.left(bodyLength_);
    pending_.remove(0, bodyLength_);
    return state_ = State::Done;
}

HttpRequestReader::State HttpRequestReader::next()
{
    if (state_ != State::Done)
        return state_;
    // Moved out before the reset, which would wipe it. The result can be Done straight away when
    // the client sent several requests together. request() then shows the new one, so the old must
    // be used before this call.
    QByteArray rest = std::move(pending_);
    *this = HttpRequestReader();
    return take(rest);
}

// Called again for each piece until the head is whole. Nothing is stored in request_ before the
// closing blank line is found, so a repeated scan starts afresh.
HttpRequestReader::State HttpRequestReader::readHead()
{
    // Blank lines before a request are passed over, as RFC 9112 allows.
    qsizetype start = 0;
    while (start + 1 < pending_.size() && pending_[start] == '\r' && pending_[start + 1] == '\n')
        start += 2;
    const qsizetype end = pending_.indexOf("\r\n\r\n", start);
    // Without an end in sight, waiting stops once more than 16384 bytes have come.
    if (end < 0)
        return pending_.size() - start > limits::head ? refuse(431) : State::More;
    if (end - start > limits::head)
        return refuse(431);
    const QByteArray head = pending_.sliced(start, end - start);
    QList<QByteArray> lines;  // a lone LF is not a line end here
    for (qsizetype from = 0;;) {
        const qsizetype to = head.indexOf("\r\n", from);
        lines.append(head.sliced(from, (to < 0 ? head.size() : to) - from));
        if (to < 0)
            break;
        from = to + 2;
        // The extra one is the request line, so 101 lines pass. The check after the loop is still
        // needed for the last line, which leaves by the break.
        if (lines.size() > limits::headerLines + 1)
            return refuse(431);
    }
    if (lines.size() > limits::headerLines + 1)
        return refuse(431);

    const QList<QByteArray> parts = lines[0].split(' ');
    if (parts.size() != 3 || !isToken(parts[0]) || parts[1].isEmpty() || !parts[1].startsWith('/'))
        return refuse(400);
    if (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0")
        return refuse(parts[2].startsWith("HTTP/") ? 505 : 400);
    request_.method = parts[0];
    request_.minorVersion = parts[2] == "HTTP/1.1" ? 1 : 0;
    for (const char c : parts[1]) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
            return refuse(400);
    }
    // "/rpc?id=1" gives "/rpc" and "id=1"; neither is percent-decoded here.
    const qsizetype question = parts[1].indexOf('?');
    request_.path = parts[1].left(question < 0 ? parts[1].size() : question);
    request_.query = question < 0 ? QByteArray() : parts[1].sliced(question + 1);

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // No folded lines, no blank before the colon (RFC 9112 refuses both).
        if (colon <= 0 || !isToken(line.left(colon)))
            return refuse(400);
        const QByteArray value = line.sliced(colon + 1).trimmed();
        if (!isFieldValue(value))
            return refuse(400);
        request_.headers.append({line.left(colon).toLower(), value});
    }
    if (request_.minorVersion == 1 && request_.header("host").isNull())
        return refuse(400);
    // Judged before Content-Length, so a request carrying both headers is never read by its
    // length.
    if (!request_.header("transfer-encoding").isNull())
        return refuse(request_.method == "POST" ? 411 : 501);

    QByteArray length;
    for (const auto& [name, value] : request_.headers) {
        if (name != "content-length")
            continue;
        // Compared as text: "5" twice is accepted, "5" with "05" is not.
        if (!length.isNull() && length != value)
            return refuse(400);  // two lengths that differ: no way to tell where the body ends
        length = value;
    }
    if (!length.isNull()) {
        bool ok = false;
        const qlonglong n = length.toLongLong(&ok);
        // toLongLong() would accept a sign, so "+5" and "-0" need their own test. A number too
        // large for 64 bits fails the conversion and gets 400, while 2097153 is readable and gets
        // 413.
        if (!ok || n < 0 || length.startsWith('+') || length.startsWith('-'))
            return refuse(400);
        if (n > limits::message)
            return refuse(413);
        bodyLength_ = qsizetype(n);
    } else if (request_.method == "POST") {
        return refuse(411);
    }
    // end counts from the start of pending_, so skipped blank lines go too, and body bytes that
    // came with the head are now in front.
    pending_.remove(0, end + 4);
    headRead_ = true;
    return state_;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Error";
    }
}

QByteArray httpResponse(int status, QByteArrayView contentType, QByteArrayView body, QByteArrayView extraHeaders,
                        bool keepAlive)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Cache-Control: no-cache\r\n";
    if (!contentType.isEmpty())
        out += "Content-Type: " + contentType.toByteArray() + "\r\n";
    // Copied in as given: a last line without its CR LF would run into the next header or the end
    // of the head.
    out += extraHeaders.toByteArray();
    if (!keepAlive)
        out += "Connection: close\r\n";
    out += "\r\n";
    out += body.toByteArray();
    return out;
}

}  // namespace quorvex::remote
