/*
 * Prepares statements through the connection's backend and resolves parameter names to numbers for
 * the named binds.
 */
#include "history/connection.h"

namespace mvprot::history::sql {

Statement::Statement(const Connection& c, const char* sql) : c_(c), st_(c.backend().prepare(sql)) {}

int Statement::index(const char* name) const {
    const int i = st_->index(name);
    // Numbers start at 1, so 0 means no such name.
    if (i == 0)
        throw Error(Error::Kind::kIo,
                    c_.path() + ": database error: no parameter " + std::string(name) + " in the statement");
    return i;
}

}  // namespace mvprot::history::sql
