#include "rotate/http_message.h"

#include "rotate/body_framer.h"

#include <gtest/gtest.h>

#include <string>

namespace ph {
namespace {

TEST(HttpMessageTest, HeadLengthFindsTheEmptyLine) {
  EXPECT_EQ(HeadLength("GET / HTTP/1.1\r\nHost: a\r\n\r\nbody"), 27u);
  EXPECT_EQ(HeadLength("GET / HTTP/1.1\nHost: a\n\nbody"), 24u);
  EXPECT_EQ(HeadLength("GET / HTTP/1.1\r\nHost: a\r\n"), 0u);
  EXPECT_EQ(HeadLength(""), 0u);
}

struct RequestCase {
  const char* head = "";
  int error_status = 0;
  bool connect = false;
  const char* authority = "";  // the target as host:port
  const char* path = "";
  BodyKind body = BodyKind::kNone;
  bool keep_alive = false;
};

TEST(HttpMessageTest, ProxyRequestsAreReadOrRefused) {
  const RequestCase cases[] = {
      {"GET http://example.test/a?b=1 HTTP/1.1\r\nHost: example.test\r\n\r\n", 0, false,
       "example.test:80", "/a?b=1", BodyKind::kNone, true},
      {"GET http://example.test HTTP/1.1\r\n\r\n", 0, false, "example.test:80", "/",
       BodyKind::kNone, true},
      {"get http://EXAMPLE.test:8080?x HTTP/1.0\r\n\r\n", 0, false, "EXAMPLE.test:8080", "/?x",
       BodyKind::kNone, false},
      {"GET HTTP://u:p@1.2.3.4:81/#frag HTTP/1.1\r\nConnection: close\r\n\r\n", 0, false,
       "1.2.3.4:81", "/", BodyKind::kNone, false},
      {"GET http://[::1]:8080/x HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", 0, false, "[::1]:8080",
       "/x", BodyKind::kNone, true},
      {"POST http://a.test/ HTTP/1.1\r\nContent-Length: 5\r\n\r\n", 0, false, "a.test:80", "/",
       BodyKind::kLength, true},
      {"POST http://a.test/ HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", 0, false,
       "a.test:80", "/", BodyKind::kChunked, true},
      {"PUT http://a.test/ HTTP/1.1\r\nProxy-Connection: close\r\n\r\n", 0, false, "a.test:80", "/",
       BodyKind::kNone, false},
      {"CONNECT example.test:443 HTTP/1.1\r\nHost: example.test:443\r\n\r\n", 0, true,
       "example.test:443", "", BodyKind::kNone, true},
      {"CONNECT [2001:db8::1]:443 HTTP/1.1\r\n\r\n", 0, true, "[2001:db8::1]:443", "",
       BodyKind::kNone, true},
      {"\r\nCONNECT 10.0.0.1:22 HTTP/1.0\r\n\r\n", 0, true, "10.0.0.1:22", "", BodyKind::kNone,
       false},
      // Refused.
      {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", 400},
      {"GET https://a.test/ HTTP/1.1\r\n\r\n", 400},
      {"CONNECT example.test HTTP/1.1\r\n\r\n", 400},
      {"CONNECT example.test:0 HTTP/1.1\r\n\r\n", 400},
      {"CONNECT example.test:70000 HTTP/1.1\r\n\r\n", 400},
      {"CONNECT a\r\nb.test:443 HTTP/1.1\r\n\r\n", 400},
      {"GET http://a b/ HTTP/1.1\r\n\r\n", 400},
      {"GET http://a.test/ HTTP/2.0\r\n\r\n", 505},
      {"GET http://a.test/ HTTP/1.1\r\nbad header\r\n\r\n", 400},
      {"GET http://a.test/ HTTP/1.1\r\n folded: x\r\n\r\n", 400},
      {"POST http://a.test/ HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", 400},
      {"POST http://a.test/ HTTP/1.1\r\nContent-Length: -5\r\n\r\n", 400},
      {"POST http://a.test/ HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", 501},
      {"GET http://a.test/ HTTP/1.1\r\nProxy-Authorization: Basic ***\r\n\r\n", 400},
      {"", 400},
  };
  for (const RequestCase& c : cases) {
    const RequestParse parse = ParseProxyRequest(c.head);
    EXPECT_EQ(parse.error_status, c.error_status) << c.head;
    if (c.error_status != 0 || parse.error_status != 0) continue;
    const ProxyRequest& request = parse.request;
    EXPECT_EQ(request.connect, c.connect) << c.head;
    EXPECT_EQ(AuthorityText(request.target), c.authority) << c.head;
    EXPECT_EQ(request.path, c.path) << c.head;
    EXPECT_EQ(request.body.kind, c.body) << c.head;
    EXPECT_EQ(request.keep_alive, c.keep_alive) << c.head;
  }
}

TEST(HttpMessageTest, CredentialsComeFromProxyAuthorization) {
  // "session-7-anon-elite:secret"
  const RequestParse parse = ParseProxyRequest(
      "GET http://a.test/ HTTP/1.1\r\n"
      "Proxy-Authorization: Basic c2Vzc2lvbi03LWFub24tZWxpdGU6c2VjcmV0\r\n\r\n");
  ASSERT_EQ(parse.error_status, 0);
  EXPECT_TRUE(parse.request.has_credentials);
  EXPECT_EQ(parse.request.user, "session-7-anon-elite");
  EXPECT_EQ(parse.request.password, "secret");
  EXPECT_FALSE(ParseProxyRequest("GET http://a.test/ HTTP/1.1\r\n\r\n").request.has_credentials);
}

TEST(HttpMessageTest, UpstreamHeadsLeaveOurHopBehind) {
  const ProxyRequest request =
      ParseProxyRequest(
          "POST http://a.test:8080/p?q HTTP/1.1\r\nHost: a.test:8080\r\n"
          "Proxy-Authorization: Basic dTpw\r\nProxy-Connection: keep-alive\r\n"
          "Content-Length: 3\r\n\r\n")
          .request;
  EXPECT_EQ(
      UpstreamRequestHead(request, false),
      "POST http://a.test:8080/p?q HTTP/1.1\r\nHost: a.test:8080\r\nContent-Length: 3\r\n\r\n");
  EXPECT_EQ(UpstreamRequestHead(request, true),
            "POST /p?q HTTP/1.1\r\nHost: a.test:8080\r\nContent-Length: 3\r\n\r\n");
  // Through a tunnel the origin needs its Host header, which an HTTP/1.0 client may leave out.
  const ProxyRequest bare = ParseProxyRequest("GET http://a.test/x HTTP/1.0\r\n\r\n").request;
  EXPECT_EQ(UpstreamRequestHead(bare, true), "GET /x HTTP/1.0\r\nHost: a.test\r\n\r\n");
}

struct ResponseCase {
  const char* head = "";
  bool head_request = false;
  bool parsed = false;
  int status = 0;
  BodyKind body = BodyKind::kNone;
  uint64_t length = 0;
  bool keep_alive = false;
};

TEST(HttpMessageTest, ResponseFramingFollowsTheStatusAndHeaders) {
  const ResponseCase cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n", false, true, 200, BodyKind::kLength, 12,
       true},
      {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false, true, 200, BodyKind::kNone, 0, true},
      {"HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n", true, true, 200, BodyKind::kNone, 0, true},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n", false, true,
       200, BodyKind::kChunked, 0, true},
      {"HTTP/1.1 200 OK\r\n\r\n", false, true, 200, BodyKind::kUntilClose, 0, false},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", false, true, 200,
       BodyKind::kUntilClose, 0, false},
      {"HTTP/1.1 204 No Content\r\n\r\n", false, true, 204, BodyKind::kNone, 0, true},
      {"HTTP/1.1 304 Not Modified\r\n\r\n", false, true, 304, BodyKind::kNone, 0, true},
      {"HTTP/1.1 100 Continue\r\n\r\n", false, true, 100, BodyKind::kNone, 0, true},
      {"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 1\r\n\r\n", false, true, 200,
       BodyKind::kLength, 1, false},
      {"HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\n", false, true, 200, BodyKind::kLength, 1,
       false},
      {"HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 1\r\n\r\n", false, true, 200,
       BodyKind::kLength, 1, true},
      {"HTTP/1.1 502\r\nContent-Length: 0\r\n\r\n", false, true, 502, BodyKind::kNone, 0, true},
      {"HTTP/1.1 2000 OK\r\n\r\n", false, false},
      {"ICY 200 OK\r\n\r\n", false, false},
      {"HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\n", false, false},
  };
  for (const ResponseCase& c : cases) {
    const std::optional<ResponseInfo> info = ParseResponseHead(c.head, c.head_request);
    ASSERT_EQ(info.has_value(), c.parsed) << c.head;
    if (!info) continue;
    EXPECT_EQ(info->status, c.status) << c.head;
    EXPECT_EQ(info->body.kind, c.body) << c.head;
    EXPECT_EQ(info->body.length, c.length) << c.head;
    EXPECT_EQ(info->keep_alive, c.keep_alive) << c.head;
  }
}

TEST(HttpMessageTest, ClientHeadsSayWhatThisHopDoes) {
  const std::string head =
      "HTTP/1.0 200 OK\r\nConnection: close\r\nKeep-Alive: timeout=5\r\nContent-Length: 1\r\n\r\n";
  const ResponseInfo info = *ParseResponseHead(head, false);
  EXPECT_EQ(ClientResponseHead(head, info, false),
            "HTTP/1.0 200 OK\r\nContent-Length: 1\r\nConnection: keep-alive\r\n\r\n");
  EXPECT_EQ(ClientResponseHead(head, info, true),
            "HTTP/1.0 200 OK\r\nContent-Length: 1\r\nConnection: close\r\n\r\n");
}

TEST(HttpMessageTest, OurAnswersNameTheFailureClass) {
  const std::string answer = ErrorResponse(502, "no upstream proxy answered", FaultClass::kProxy);
  EXPECT_EQ(answer.rfind("HTTP/1.1 502 Bad Gateway\r\n", 0), 0u);
  EXPECT_NE(answer.find("\r\nX-ProxyHarvest-Failure: proxy\r\n"), std::string::npos);
  EXPECT_NE(answer.find("Connection: close"), std::string::npos);
  const std::optional<ResponseInfo> info =
      ParseResponseHead(answer.substr(0, HeadLength(answer)), false);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->body.length, answer.size() - HeadLength(answer));
  EXPECT_NE(ErrorResponse(407, "password", FaultClass::kClient, true)
                .find("Proxy-Authenticate: Basic realm=\"ProxyHarvest\"\r\n"),
            std::string::npos);
  EXPECT_NE(ErrorResponse(502, "x", FaultClass::kNoProxy).find("Failure: no-proxy\r\n"),
            std::string::npos);
}

// Feeds the body in pieces of every size; the framer must end at the same byte each time.
TEST(BodyFramerTest, ChunkedBodiesEndWhereTheyEndInPiecesOfAnySize) {
  const std::string body =
      "5\r\nhello\r\n1A;name=value\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\nTrailer: x\r\n\r\n";
  const std::string next = "GET http://next/ HTTP/1.1\r\n\r\n";
  for (std::size_t piece = 1; piece <= body.size() + next.size(); ++piece) {
    BodyFramer framer(BodyFraming{BodyKind::kChunked, 0});
    const std::string all = body + next;
    std::size_t used = 0;
    for (std::size_t at = 0; at < all.size() && !framer.Done(); at += piece)
      used += framer.Consume(std::string_view(all).substr(at, piece));
    EXPECT_TRUE(framer.Done()) << piece;
    EXPECT_EQ(used, body.size()) << piece;
  }
}

TEST(BodyFramerTest, MalformedOrEndlessChunkFramingFails) {
  for (const std::string& bad :
       {std::string("x\r\n"), std::string("5\r\nhelloX"), std::string("1234567890abcdef0\r\n"),
        "1;" + std::string(BodyFramer::kMostLineBytes + 1, 'e')}) {
    BodyFramer framer(BodyFraming{BodyKind::kChunked, 0});
    framer.Consume(bad);
    EXPECT_TRUE(framer.Failed()) << bad;
  }
  BodyFramer cut(BodyFraming{BodyKind::kChunked, 0});
  cut.Consume("5\r\nhel");
  cut.SourceEnded();
  EXPECT_TRUE(cut.Failed());
}

TEST(BodyFramerTest, LengthsTunnelsAndRawPassage) {
  BodyFramer length(BodyFraming{BodyKind::kLength, 10});
  EXPECT_EQ(length.RawAllowance(), 10u);
  EXPECT_EQ(length.Consume("abcd"), 4u);
  length.PassedRaw(4);
  EXPECT_EQ(length.Consume("efghijkl"), 2u);
  EXPECT_TRUE(length.Done());

  BodyFramer chunked(BodyFraming{BodyKind::kChunked, 0});
  EXPECT_EQ(chunked.RawAllowance(), 0u);  // must be looked at

  BodyFramer tunnel = BodyFramer::Tunnel();
  EXPECT_EQ(tunnel.Consume("anything"), 8u);
  EXPECT_FALSE(tunnel.Done());
  tunnel.SourceEnded();
  EXPECT_TRUE(tunnel.Done());

  BodyFramer short_length(BodyFraming{BodyKind::kLength, 10});
  short_length.Consume("abc");
  short_length.SourceEnded();
  EXPECT_TRUE(short_length.Failed());
  EXPECT_TRUE(BodyFramer().Done());
}

}  // namespace
}  // namespace ph
