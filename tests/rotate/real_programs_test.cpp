// The port as people use it: curl, wget and Python's requests as clients, tinyproxy,
// microsocks and danted as the pool's upstreams, the pool read from list rows. These start
// child programs, which ThreadSanitizer cannot follow, so its run leaves them out.
#include "rotate/pool_rows.h"
#include "rotate_fixture.h"
#include "support/child_servers.h"
#include "support/list_rows.h"
#include "support/sandbox.h"

#include <QProcess>

namespace ph {
namespace {

using namespace Qt::StringLiterals;

struct Ran {
  int exit_code = -1;
  QByteArray out;
  QByteArray errors;
};

class RealProgramsTest : public test::RotateTest {
 protected:
  RealProgramsTest() : tls({200, "the secret page", "text/html", 0}) {
    dir.Write(u"origin.pem"_s, QByteArray::fromStdString(tls.CertificatePem()));
  }

  // Starts the upstreams and a port whose pool is read from list rows, as the window's is.
  void StartWithRealUpstreams() {
    tinyproxy = test::StartTinyproxy(dir);
    microsocks = test::StartMicrosocks();
    danted = test::StartDanted(dir);
    ASSERT_TRUE(tinyproxy->Started()) << "tinyproxy is installed by scripts/deps.sh";
    ASSERT_TRUE(microsocks->Started()) << "microsocks is installed by scripts/deps.sh";
    ASSERT_TRUE(danted->Started()) << "dante-server is installed by scripts/deps.sh";
    list.AppendRow(test::ValidatedRow(tinyproxy->Address()));
    list.AppendRow(test::ValidatedRow(microsocks->Address(u"socks5"_s)));
    list.AppendRow(test::ValidatedRow(danted->Address(u"socks4"_s)));
    proxy.SetPool(std::make_shared<const Pool>(PoolFromList(list, 50)));
    ASSERT_EQ(proxy.CurrentPool()->Size(), 3u);
    StartPort();
  }

  Ran Run(const QString& program, const QStringList& arguments,
          const QStringList& environment = {}) {
    QProcess process;
    if (!environment.isEmpty()) {
      QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
      for (const QString& pair : environment)
        variables.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
      process.setProcessEnvironment(variables);
    }
    process.start(program, arguments);
    EXPECT_TRUE(test::WaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000))
        << program.toStdString();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
  }
  QString Port() const { return QString::number(proxy.Port()); }
  QString Page() const { return QString::fromStdString(PageUrl()); }
  QString SecretPage() const { return u"https://localhost:%1/"_s.arg(tls.Port()); }
  QString Certificate() const { return dir.File(u"origin.pem"_s); }
  // curl, silent but for errors, trusting the origin's own certificate only.
  Ran Curl(const QStringList& arguments) {
    return Run(
        u"curl"_s,
        QStringList{u"-sS"_s, u"--max-time"_s, u"15"_s, u"--cacert"_s, Certificate()} + arguments);
  }

  test::TempProgramDir dir;
  test::TlsPageServer tls;
  ProxyList list;
  std::unique_ptr<test::ChildServer> tinyproxy, microsocks, danted;
};

TEST_F(RealProgramsTest, CurlThroughEachKindOfUpstreamAndEachListenerProtocol) {
  StartWithRealUpstreams();
  const QString http_port = u"http://127.0.0.1:"_s + Port();
  // Each upstream kind in turn, picked by the user name; plain HTTP and TLS verified end to
  // end through the tunnel (a man in the middle would fail the certificate check).
  for (const QString& kind : {u"proto-http"_s, u"proto-socks5"_s, u"proto-socks4"_s}) {
    const QString user = kind + u":x"_s;
    Ran ran = Curl({u"-x"_s, http_port, u"--proxy-user"_s, user, Page()});
    EXPECT_EQ(ran.out, "the page") << kind.toStdString() << ran.errors.toStdString();
    ran = Curl({u"-x"_s, u"socks4a://%1@127.0.0.1:%2"_s.arg(kind, Port()), Page()});
    EXPECT_EQ(ran.out, "the page") << kind.toStdString() << ran.errors.toStdString();
    // The origin by its address: danted speaks SOCKS4 without 4a, so no name reaches it.
    ran = Curl({u"-x"_s, u"socks5://%1@127.0.0.1:%2"_s.arg(user, Port()), u"--resolve"_s,
                u"localhost:%1:127.0.0.1"_s.arg(tls.Port()), SecretPage()});
    EXPECT_EQ(ran.out, "the secret page") << kind.toStdString() << ran.errors.toStdString();
  }
  // By name, through the upstreams that resolve names.
  for (const QString& kind : {u"proto-http"_s, u"proto-socks5"_s}) {
    const QString user = kind + u":x"_s;
    Ran ran = Curl({u"-x"_s, http_port, u"--proxy-user"_s, user, SecretPage()});
    EXPECT_EQ(ran.out, "the secret page") << kind.toStdString() << ran.errors.toStdString();
    ran = Curl({u"-x"_s, u"socks5h://%1@127.0.0.1:%2"_s.arg(user, Port()), SecretPage()});
    EXPECT_EQ(ran.out, "the secret page") << kind.toStdString() << ran.errors.toStdString();
  }
  // The options a user most often types.
  const Ran socks = Curl({u"--socks5-hostname"_s, u"127.0.0.1:"_s + Port(), u"--proxy-user"_s,
                          u"proto-socks5:x"_s, SecretPage()});
  EXPECT_EQ(socks.out, "the secret page") << socks.errors.toStdString();
  const Ran socks4a = Curl({u"--socks4a"_s, u"127.0.0.1:"_s + Port(), Page()});
  EXPECT_EQ(socks4a.out, "the page") << socks4a.errors.toStdString();
  const RotateCounters counters = proxy.Counters();
  EXPECT_EQ(counters.faults_proxy, 0);
  EXPECT_EQ(counters.requests, 15);
}

TEST_F(RealProgramsTest, WgetAndPythonRequestsWithAPassword) {
  tinyproxy = test::StartTinyproxy(dir);
  ASSERT_TRUE(tinyproxy->Started());
  list.AppendRow(test::ValidatedRow(tinyproxy->Address()));
  proxy.SetPool(std::make_shared<const Pool>(PoolFromList(list, 50)));
  RotateOptions options = Options();
  options.password = "secret";
  StartPort(options);

  const Ran wget = Run(u"wget"_s,
                       {u"-q"_s, u"-O"_s, u"-"_s, u"--proxy-user=anon-elite"_s,
                        u"--proxy-password=secret"_s, Page()},
                       {u"http_proxy=http://127.0.0.1:"_s + Port()});
  EXPECT_EQ(wget.out, "the page") << wget.errors.toStdString();
  const Ran refused = Run(u"wget"_s, {u"-q"_s, u"-O"_s, u"-"_s, Page()},
                          {u"http_proxy=http://127.0.0.1:"_s + Port()});
  EXPECT_NE(refused.exit_code, 0);
  EXPECT_EQ(refused.out, "");

  const QString script =
      uR"(
import sys, requests
port, page, secret, certificate = sys.argv[1:5]
proxies = {"http": "http://session-3:secret@127.0.0.1:" + port,
           "https": "http://session-3:secret@127.0.0.1:" + port}
with requests.Session() as session:
    for _ in range(3):
        print(session.get(page, proxies=proxies, timeout=15).text)
print(requests.get(secret, proxies=proxies, verify=certificate, timeout=15).text)
bad = {"http": "http://session-3:wrong@127.0.0.1:" + port}
print(requests.get(page, proxies=bad, timeout=15).status_code)
)"_s;
  const Ran python =
      Run(u"/usr/bin/python3"_s, {u"-c"_s, script, Port(), Page(), SecretPage(), Certificate()});
  EXPECT_EQ(python.out, "the page\nthe page\nthe page\nthe secret page\n407\n")
      << python.errors.toStdString();
}

}  // namespace
}  // namespace ph
