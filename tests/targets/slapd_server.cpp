/*
 * Starts a private slapd for the directory tests and stops it again. start() builds everything in
 * the object's temporary folder: two self-signed certificates made with openssl, a schema,
 * slapd.conf and an LDIF tree, which slapadd loads offline. It then forks slapd on a free loopback
 * port and polls until the port accepts connections. On any failure m_error says why, and
 * running() is true only while m_pid holds a child. The constructor stops a server that started
 * but never accepted, and the destructor stops and reaps the child.
 */
#include "slapd_server.h"

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/command_run.h"

namespace tarvolo::targets::test {

namespace {

using testsupport::run_command;
using testsupport::shell_quoted;

// Private test OIDs for the few directory attributes and classes the search reads.
constexpr const char* kSchema =
    R"(attributetype ( 1.3.6.1.4.1.32473.1.1 NAME 'sAMAccountName' EQUALITY caseIgnoreMatch SYNTAX 1.3.6.1.4.1.1466.115.121.1.15 SINGLE-VALUE )
attributetype ( 1.3.6.1.4.1.32473.1.2 NAME 'dNSHostName' EQUALITY caseIgnoreMatch SYNTAX 1.3.6.1.4.1.1466.115.121.1.15 SINGLE-VALUE )
attributetype ( 1.3.6.1.4.1.32473.1.3 NAME 'nCName' EQUALITY distinguishedNameMatch SYNTAX 1.3.6.1.4.1.1466.115.121.1.12 SINGLE-VALUE )
attributetype ( 1.3.6.1.4.1.32473.1.4 NAME 'nETBIOSName' EQUALITY caseIgnoreMatch SYNTAX 1.3.6.1.4.1.1466.115.121.1.15 SINGLE-VALUE )
objectclass ( 1.3.6.1.4.1.32473.2.1 NAME 'computer' SUP top STRUCTURAL MUST cn MAY ( sAMAccountName $ dNSHostName ) )
objectclass ( 1.3.6.1.4.1.32473.2.2 NAME 'crossRef' SUP top STRUCTURAL MUST cn MAY ( nCName $ nETBIOSName ) )
objectclass ( 1.3.6.1.4.1.32473.2.3 NAME 'container' SUP top STRUCTURAL MUST cn )
)";

// Binding port 0 (zeroed by the initialiser) lets the kernel choose a free port, which getsockname
// reads back; 0 is returned if either call fails. The socket is closed before slapd binds, so
// another process can take the port in between, and start() retries for that case.
int free_port()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

// True when a TCP connection to the port on loopback succeeds, which start() takes to mean slapd
// is serving.
bool accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

// Writes count computer entries named from the prefix plus 1000 upward. For example, count 3 with
// prefix "WS" gives WS1000, WS1001 and WS1002, each with an account name ending in "$" and a host
// name under corp.test.
void computers(std::ofstream& ldif, const std::string& container, const std::string& prefix, int count)
{
    for (int i = 0; i < count; ++i) {
        const std::string name = prefix + std::to_string(1000 + i);
        ldif << "dn: CN=" << name << "," << container << "\nobjectClass: computer\ncn: " << name
             << "\nsAMAccountName: " << name << "$\ndNSHostName: " << name << ".corp.test\n\n";
    }
}

} // namespace

SlapdServer::SlapdServer(const DirectoryLayout& layout, int size_limit)
{
    // start() returns false with m_pid still positive only when slapd runs but never accepts. That
    // child is stopped and reaped here, and m_pid is set to -1 so running() is false.
    if (!start(layout, size_limit) && m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
}

SlapdServer::~SlapdServer()
{
    // SIGTERM first, then waitpid reaps the child so no zombie remains.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

bool SlapdServer::start(const DirectoryLayout& layout, int size_limit)
{
    const auto& dir = m_dir.path();
    // Missing binaries are reported through m_error, which makes the tests skip.
    if (!std::filesystem::exists("/usr/sbin/slapd") || !std::filesystem::exists("/usr/sbin/slapadd")) {
        m_error = "slapd is not installed";
        return false;
    }
    // Each certificate is self-signed, valid for one day, with a subjectAltName for the loopback
    // IP, so a client connecting by that IP can verify the host.
    const auto certificate = [&](const std::string& stem, const std::string& cn) {
        return run_command("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj " + shell_quoted("/CN=" + cn) +
                           " -addext " + shell_quoted("subjectAltName=IP:127.0.0.1") + " -keyout " +
                           shell_quoted((dir / (stem + "-key.pem")).string()) + " -out " +
                           shell_quoted((dir / (stem + ".pem")).string()));
    };
    if (const auto made = certificate("cert", "127.0.0.1"); made.code != 0) {
        m_error = "no certificate: " + made.output;
        return false;
    }
    // This pair is never given to slapd. It exists only as a CA under which verifying the server
    // must fail.
    if (const auto made = certificate("foreign", "somebody else"); made.code != 0) {
        m_error = "no certificate: " + made.output;
        return false;
    }
    std::filesystem::create_directories(dir / "db");
    std::ofstream(dir / "test.schema") << kSchema;
    {
        // The stream closes at the end of this block, so slapadd later reads the complete file.
        std::ofstream conf(dir / "slapd.conf");
        // security tls=1 makes every operation need TLS. The size limits cap one search at
        // size_limit entries, while size.prtotal=unlimited lets a paged search exceed that in
        // total.
        conf << "include /etc/ldap/schema/core.schema\ninclude /etc/ldap/schema/cosine.schema\n"
             << "include " << (dir / "test.schema").string() << "\n"
             << "modulepath /usr/lib/ldap\nmoduleload back_mdb\n"
             << "pidfile " << (dir / "slapd.pid").string() << "\n"
             << "TLSCertificateFile " << (dir / "cert.pem").string() << "\n"
             << "TLSCertificateKeyFile " << (dir / "cert-key.pem").string() << "\n"
             << "security tls=1\n"
             << "sizelimit size.soft=" << size_limit << " size.hard=" << size_limit << " size.prtotal=unlimited\n"
             << "database mdb\nmaxsize 268435456\nsuffix \"DC=corp,DC=test\"\n"
             << "rootdn \"" << kAdminDn << "\"\nrootpw " << kAdminPassword << "\n"
             << "directory " << (dir / "db").string() << "\n"
             << "access to * by * read\n";
    }
    {
        // Closed at the end of its block before slapadd runs. The crossRef ties the NetBIOS name
        // CORP to DC=corp,DC=test.
        std::ofstream ldif(dir / "tree.ldif");
        ldif << "dn: DC=corp,DC=test\nobjectClass: domain\ndc: corp\n\n"
             << "dn: CN=Computers,DC=corp,DC=test\nobjectClass: container\ncn: Computers\n\n"
             << "dn: OU=Workstations,DC=corp,DC=test\nobjectClass: organizationalUnit\nou: Workstations\n\n"
             << "dn: OU=Servers,DC=corp,DC=test\nobjectClass: organizationalUnit\nou: Servers\n\n"
             << "dn: CN=Configuration,DC=corp,DC=test\nobjectClass: container\ncn: Configuration\n\n"
             << "dn: CN=Partitions,CN=Configuration,DC=corp,DC=test\nobjectClass: container\ncn: Partitions\n\n"
             << "dn: CN=CORP,CN=Partitions,CN=Configuration,DC=corp,DC=test\nobjectClass: crossRef\ncn: CORP\n"
             << "nCName: DC=corp,DC=test\nnETBIOSName: CORP\n\n";
        computers(ldif, "OU=Workstations,DC=corp,DC=test", "WS", layout.workstations);
        computers(ldif, "OU=Servers,DC=corp,DC=test", "SRV", layout.servers);
        computers(ldif, "CN=Computers,DC=corp,DC=test", "PC", layout.computers);
    }
    // slapadd -q loads the LDIF directly into the database before any server runs.
    const auto added = run_command("/usr/sbin/slapadd -q -f " + shell_quoted((dir / "slapd.conf").string()) + " -l " +
                                   shell_quoted((dir / "tree.ldif").string()));
    if (added.code != 0) {
        m_error = "slapadd failed: " + added.output;
        return false;
    }
    // Up to 5 tries, each with a new port, ending as soon as a child is running.
    for (int attempt = 0; attempt < 5 && m_pid <= 0; ++attempt) {
        m_port = free_port();
        const std::string conf = (dir / "slapd.conf").string();
        // uri() reads m_port, so the port must be chosen before the URL is built.
        const std::string url = uri() + "/";
        m_pid = ::fork();
        // In the child, execl replaces the process. _exit(127) runs only if exec fails, and it
        // skips the copied parent's exit handlers and stream buffers.
        if (m_pid == 0) {
            // -d 0: stay in the foreground, so that this process is the server itself.
            ::execl("/usr/sbin/slapd", "slapd", "-d", "0", "-f", conf.c_str(), "-h", url.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Up to 200 polls 50 ms apart, about 10 s.
        for (int wait = 0; wait < 200; ++wait) {
            if (accepts(m_port)) {
                return true;
            }
            int status = 0;
            // With WNOHANG, waitpid returns the pid only when the child has already exited.
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1; // the port was taken meanwhile: another try
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // The child still runs but never accepted, so start gives up without another try.
        if (m_pid > 0) {
            m_error = "slapd does not accept connections";
            return false;
        }
    }
    // All 5 children exited before accepting a connection.
    if (m_pid <= 0) {
        m_error = "slapd did not start";
        return false;
    }
    return true;
}

} // namespace tarvolo::targets::test
