// The bash completion of mvprot, made from the command table: commands,
// subcommands and each one's options; the argument of an option that takes
// one, and the operands, complete as file names.
#include <string>

#include "cli/usage/command_table.h"

namespace mvprot::cli::usage {

namespace {

// The option names of a command, and those among them that take an
// argument.
struct Words {
    std::string options = "--help";
    std::string with_argument;
};

Words words_of(const CommandSpec& c) {
    Words w;
    for (const OptionSpec& o : c.options) {
        std::string names = o.name;
        if (o.short_name != 0) names += std::string(" -") + o.short_name;
        w.options += " " + names;
        if (o.argument.takes_value()) w.with_argument += (w.with_argument.empty() ? "" : " ") + names;
    }
    return w;
}

// One branch of a case over the command (or subcommand) word.
std::string branch(const std::string& indent, const CommandSpec& c) {
    const Words w = words_of(c);
    return indent + c.name + ") options=\"" + w.options + "\"; with_argument=\"" + w.with_argument + "\" ;;\n";
}

}  // namespace

std::string bash_completion() {
    std::string commands = "--help --version";
    for (const CommandSpec& c : usage::commands()) commands += std::string(" ") + c.name;
    std::string out =
        "# bash completion of mvprot (made from the tool's command table)\n"
        "_mvprot() {\n"
        "    local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
        "    local options=\"\" with_argument=\"\" word\n"
        "    if [[ $COMP_CWORD -eq 1 ]]; then\n"
        "        COMPREPLY=($(compgen -W \"" +
        commands +
        "\" -- \"$cur\"))\n"
        "        return\n"
        "    fi\n"
        "    case \"${COMP_WORDS[1]}\" in\n";
    for (const CommandSpec& c : usage::commands()) {
        if (c.subcommands.empty()) {
            out += branch("        ", c);
            continue;
        }
        std::string names;
        for (const CommandSpec& s : c.subcommands) names += (names.empty() ? "" : " ") + std::string(s.name);
        out += std::string("        ") + c.name +
               ")\n"
               "            if [[ $COMP_CWORD -eq 2 ]]; then\n"
               "                COMPREPLY=($(compgen -W \"" +
               names +
               " --help\" -- \"$cur\"))\n"
               "                return\n"
               "            fi\n"
               "            case \"${COMP_WORDS[2]}\" in\n";
        for (const CommandSpec& s : c.subcommands) out += branch("                ", s);
        out += "            esac ;;\n";
    }
    out +=
        "    esac\n"
        "    for word in $with_argument; do\n"
        "        if [[ $prev == \"$word\" ]]; then\n"
        "            COMPREPLY=($(compgen -f -- \"$cur\"))\n"
        "            return\n"
        "        fi\n"
        "    done\n"
        "    if [[ $cur == -* ]]; then\n"
        "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
        "    else\n"
        "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
        "    fi\n"
        "}\n"
        "complete -o filenames -o bashdefault -F _mvprot mvprot\n";
    return out;
}

}  // namespace mvprot::cli::usage
