#include "cli/args/arguments.h"

#include <algorithm>
#include <string_view>

namespace mvprot::cli::args {

namespace {

bool listed(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// An option argument split into its name and, when it carries one, its
// value: "-oPATH" and "--format=csv" carry theirs, "-o" and "--format"
// take the next argument.
struct Split {
    std::string name, value;
    bool has_value = false;
};

Split split(const std::string& s, const OptionTable& options) {
    Split o;
    if (s[1] == 'o' && listed(options.values, "--output")) {
        o.name = "--output";
        o.has_value = s.size() > 2;
        if (o.has_value) o.value = s.substr(2);
        return o;
    }
    const std::size_t eq = s.find('=');
    o.name = s.substr(0, eq);
    o.has_value = eq != std::string::npos;
    if (o.has_value) o.value = s.substr(eq + 1);
    return o;
}

// "; did you mean ..." for a mistyped option name, or an empty text.
std::string suggestion(const std::string& name, const OptionTable& options) {
    if (name.size() <= 2) return {};  // "-x" is no typing error of another option
    std::vector<std::string_view> names = {"--help"};
    for (const std::vector<std::string>* list : {&options.values, &options.flags})
        names.insert(names.end(), list->begin(), list->end());
    return usage::did_you_mean(name, names);
}

// The option at args[*i], which may take the next argument as its value;
// the usage error, or an empty text.
std::string option(const std::vector<std::string>& args, std::size_t* i, const OptionTable& options, Arguments* out) {
    const std::string& s = args[*i];
    Split o = split(s, options);
    if (listed(options.flags, o.name) && !o.has_value) {
        out->flags.insert(o.name);
        return {};
    }
    if (!listed(options.values, o.name)) return "unknown option \"" + s + "\"" + suggestion(o.name, options);
    if (!o.has_value) {
        if (*i + 1 >= args.size()) return "option " + s + " needs a value";
        o.value = args[++*i];
    }
    if (o.value.empty()) return "option " + s + " needs a value";
    if (out->values.count(o.name) != 0) return "option " + o.name + " given twice";
    out->values[o.name] = o.value;
    return {};
}

}  // namespace

OptionTable option_table(const usage::CommandSpec& command) {
    OptionTable t;
    for (const usage::OptionSpec& o : command.options)
        (o.argument != nullptr ? t.values : t.flags).emplace_back(o.name);
    return t;
}

std::string parse_arguments(const std::vector<std::string>& args, std::size_t first, const OptionTable& options,
                            Arguments* out) {
    bool options_done = false;
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string& s = args[i];
        // "-01:00" is an operand (a negative offset), no option.
        const bool negative = s.size() > 1 && s[0] == '-' && s[1] >= '0' && s[1] <= '9';
        if (options_done || s == "-" || s.size() < 2 || s[0] != '-' || negative) {
            out->operands.push_back(s);
        } else if (s == "--") {
            options_done = true;
        } else if (s == "-h" || s == "--help") {
            out->help = true;
        } else if (std::string error = option(args, &i, options, out); !error.empty()) {
            return error;
        }
    }
    return {};
}

}  // namespace mvprot::cli::args
