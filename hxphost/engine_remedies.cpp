#include "hxphost/engine_remedies.h"

#include "common/problem_kinds.h"

namespace hxphost {
namespace {

using namespace tirvex::problem_kinds;

constexpr KindRemedy kRemedies[] = {
    {kKindNoSettings,
     "write it, for a clamd on this machine as the three lines [engine], kind = clamd and servers = 127.0.0.1:3310; "
     "until then every check fails"},
    {kKindConfig, "correct mdl32cli.ini beside the scanner (see mdl32cli.ini.example); until then every check fails"},
    {kKindDemoEngine,
     "for real checks set kind = clamd and servers = HOST:PORT (your clamd servers) in mdl32cli.ini (see "
     "mdl32cli.ini.example); keep kind = builtin only to try the product out",
     true},
    {kKindSignatures, "correct signatures.txt beside the scanner; until then every check fails"},
    {kKindUnknownHost,
     "correct the host in 'servers' of mdl32cli.ini, or make the name known to this machine (DNS, hosts file)"},
    {kKindRefused,
     "nothing listens there: start clamd on that machine with TCPSocket (and TCPAddr) set to that port and "
     "address, or correct 'servers' in mdl32cli.ini"},
    {kKindUnreachable,
     "the machine does not answer: make sure it is up and its address in 'servers' is right, and that no "
     "firewall drops that port"},
    {kKindTimeout,
     "clamd took the connection but did not answer: it may still be loading its database (wait, then run the "
     "doctor again), or be stopped or overloaded (restart it)"},
    {kKindClosed,
     "something there took the connection and closed it unanswered: make sure it is clamd, and see its log "
     "(MaxConnectionQueueLength, MaxThreads)"},
    {kKindNotClamd, "what listens there is not clamd: correct 'servers' in mdl32cli.ini"},
    {kKindNoTime,
     "the servers before it used up the time: remove servers that do not answer, or lower connect_timeout"},
    {kKindNetwork, "this machine's network cannot be used (see the system's message)"},
};

}  // namespace

const KindRemedy* RemedyOfKind(std::string_view kind) {
  for (const KindRemedy& row : kRemedies)
    if (row.kind == kind) return &row;
  return nullptr;
}

const KindRemedy* TakeKind(std::string& line) {
  const size_t open = line.rfind(" [");
  if (open == std::string::npos || line.back() != ']') return nullptr;
  const KindRemedy* row = RemedyOfKind(std::string_view(line).substr(open + 2, line.size() - open - 3));
  if (row) line.resize(open);
  return row;
}

}  // namespace hxphost
