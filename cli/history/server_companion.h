// The hand-over of a command on a history on a PostgreSQL server: a tool
// whose own store keeps files alone (so that its report commands load no
// database client) runs its companion program in its place, the same
// program with the whole store.
#pragma once

namespace mvprot::cli::history {

// Makes every history command whose store (for copy: either store) is a
// PostgreSQL connection URI run the program `companion` instead, with the
// unchanged arguments `argv` (as main() got them). The program is looked for
// beside the running one and in the folder `from_bin` relative to it, never
// along PATH or where an argument or the environment points.
void hand_server_histories_to(const char* companion, const char* from_bin, char** argv);

// True when hand_server_histories_to was called.
bool hands_server_histories_over();

// Replaces this process by the companion program. Returns only when it
// cannot: the exit status after the message that says why (69 when the
// program is missing).
int run_server_companion();

}  // namespace mvprot::cli::history
