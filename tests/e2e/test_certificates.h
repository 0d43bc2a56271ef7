// Certificates for the TLS cases, made with openssl at test time: a network's
// CA, a broker certificate it signs (for localhost and 127.0.0.1), a client
// certificate it signs, and a second CA that signed nothing here, for a link
// that trusts the wrong one. Elliptic-curve keys, so the set takes a fraction
// of a second. Where openssl is missing or fails, ready() is false and why()
// says so.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "e2e/harness/harness.h"
#include "e2e/tool_run.h"

namespace e2e {

class TestCertificates {
 public:
  TestCertificates() {
    if (!Exists(kOpenssl)) {
      why_ = std::string(kOpenssl) + " is not installed";
      return;
    }
    WriteFile(dir_ / "openssl.cnf",
              "[req]\n"
              "distinguished_name = dn\n"
              "prompt = no\n"
              "[dn]\n"
              "CN = unused\n"
              "[ca]\n"
              "basicConstraints = critical, CA:TRUE\n"
              "keyUsage = critical, keyCertSign, cRLSign\n"
              "subjectKeyIdentifier = hash\n"
              "[server]\n"
              "basicConstraints = CA:FALSE\n"
              "keyUsage = critical, digitalSignature\n"
              "extendedKeyUsage = serverAuth\n"
              "subjectAltName = DNS:localhost, IP:127.0.0.1\n"
              "[client]\n"
              "basicConstraints = CA:FALSE\n"
              "keyUsage = critical, digitalSignature\n"
              "extendedKeyUsage = clientAuth\n");
    MakeCa("ca", "Test Network CA") && MakeCa("other-ca", "Some Other CA") &&
        MakeSigned("server", "localhost") && MakeSigned("client", "Test Board");
  }
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

  bool ready() const { return why_.empty(); }
  const std::string& why() const { return why_; }

  std::string ca() const { return dir_ / "ca.crt"; }
  std::string other_ca() const { return dir_ / "other-ca.crt"; }
  std::string server_cert() const { return dir_ / "server.crt"; }
  std::string server_key() const { return dir_ / "server.key"; }
  std::string client_cert() const { return dir_ / "client.crt"; }
  std::string client_key() const { return dir_ / "client.key"; }

 private:
  static constexpr const char* kOpenssl = "/usr/bin/openssl";

  bool Openssl(std::vector<std::string> args) {
    args.insert(args.begin(), kOpenssl);
    ToolResult result = RunTool(args, dir_.path());
    if (result.code == 0) return true;
    why_ = "openssl " + args[1] + " failed (" + std::to_string(result.code) + "): " + result.output;
    return false;
  }

  // A key that only its owner may read, as a sysop keeps it.
  bool NewKey(const std::string& name) {
    if (!Openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-out",
                  name + ".key"})) {
      return false;
    }
    ::chmod((dir_ / (name + ".key")).c_str(), 0600);
    return true;
  }

  bool MakeCa(const std::string& name, const std::string& common_name) {
    return NewKey(name) && Openssl({"req", "-config", "openssl.cnf", "-x509", "-new", "-key",
                                    name + ".key", "-out", name + ".crt", "-days", "2", "-subj",
                                    "/CN=" + common_name, "-extensions", "ca"});
  }

  bool MakeSigned(const std::string& name, const std::string& common_name) {
    return NewKey(name) &&
           Openssl({"req", "-config", "openssl.cnf", "-new", "-key", name + ".key", "-out",
                    name + ".csr", "-subj", "/CN=" + common_name}) &&
           Openssl({"x509", "-req", "-in", name + ".csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                    "-set_serial", std::to_string(++serial_), "-out", name + ".crt", "-days", "2",
                    "-extfile", "openssl.cnf", "-extensions", name});
  }

  TempDir dir_;
  std::string why_;
  int serial_ = 1000;
};

}  // namespace e2e
