// A build without a PostgreSQL client (the Windows build): connection URIs
// are recognised, and refused with a message that says why.
#include "history/postgres.h"

namespace mvprot::history::sql {

bool is_server_uri(std::string_view name) {
    return name.starts_with("postgresql://") || name.starts_with("postgres://");
}

std::string redact_uri(std::string_view uri) {
    // Without libpq's parser only the scheme and host are sure to be safe.
    const std::size_t at = uri.rfind('@');
    const std::size_t scheme = uri.find("://");
    if (at == std::string_view::npos || scheme == std::string_view::npos) return std::string(uri);
    return std::string(uri.substr(0, scheme + 3)) + std::string(uri.substr(at + 1));
}

Connection open_server_history(const std::string& uri, OpenMode, const std::string&) {
    throw Error(Error::Kind::kMissing, redact_uri(uri) + ": this build of mvprot has no PostgreSQL client");
}

}  // namespace mvprot::history::sql
