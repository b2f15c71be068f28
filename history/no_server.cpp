// A history store without a PostgreSQL client (the Windows build, and the
// tool's own store on Linux, which hands a server's history to its companion
// program before it opens a store): a connection URI is refused with a
// message that says why.
#include "history/postgres.h"

namespace mvprot::history::sql {

Connection open_server_history(const std::string& uri, OpenMode, const std::string&) {
    throw Error(Error::Kind::kMissing, redact_uri(uri) + ": this build of mvprot has no PostgreSQL client");
}

}  // namespace mvprot::history::sql
