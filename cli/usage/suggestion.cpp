// "did you mean": the nearest command, subcommand or option to a mistyped
// one, by the number of letters typed wrong (one left out, one too many, one
// changed, two swapped).
#include <algorithm>
#include <string>
#include <vector>

#include "cli/usage/command_table.h"

namespace mvprot::cli::usage {

namespace {

// The edits that turn a into b: insertions, deletions, substitutions and
// swaps of two neighbouring letters (optimal string alignment).
std::size_t edits(std::string_view a, std::string_view b) {
    const std::size_t n = a.size(), m = b.size();
    std::vector<std::size_t> d((n + 1) * (m + 1));
    const auto at = [m](std::size_t i, std::size_t j) { return i * (m + 1) + j; };
    for (std::size_t i = 0; i <= n; ++i) d[at(i, 0)] = i;
    for (std::size_t j = 0; j <= m; ++j) d[at(0, j)] = j;
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            std::size_t best = std::min({d[at(i - 1, j)] + 1, d[at(i, j - 1)] + 1, d[at(i - 1, j - 1)] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                best = std::min(best, d[at(i - 2, j - 2)] + 1);
            d[at(i, j)] = best;
        }
    }
    return d[at(n, m)];
}

}  // namespace

std::string did_you_mean(std::string_view word, std::span<const std::string_view> candidates) {
    // Words of up to 64 characters: a longer one is no typing error.
    if (word.empty() || word.size() > 64) return {};
    const std::size_t allowed = std::max<std::size_t>(1, word.size() / 3);
    std::string_view best;
    std::size_t best_edits = allowed + 1;
    for (const std::string_view c : candidates) {
        const std::size_t e = edits(word, c);
        if (e < best_edits) {
            best = c;
            best_edits = e;
        }
    }
    if (best.empty() || best == word) return {};
    return "; did you mean \"" + std::string(best) + "\"?";
}

std::string did_you_mean_command(std::string_view word, std::span<const CommandSpec> list) {
    std::vector<std::string_view> names;
    for (const CommandSpec& c : list) names.emplace_back(c.name);
    return did_you_mean(word, names);
}

std::string did_you_mean_option(std::string_view word, const CommandSpec& c) {
    // "--format=xml" is judged by its name.
    const std::string_view name = word.substr(0, word.find('='));
    std::vector<std::string> names = {"--help"};
    for (const OptionSpec& o : c.options) {
        names.emplace_back(o.name);
        if (o.short_name != 0) names.push_back(std::string("-") + o.short_name);
    }
    // A mistyped one-letter option ("-x") is no typing error of another.
    if (name.size() <= 2) return {};
    const std::vector<std::string_view> views(names.begin(), names.end());
    return did_you_mean(name, views);
}

}  // namespace mvprot::cli::usage
