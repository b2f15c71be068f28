#include "cli/args/arguments.h"

#include <algorithm>
#include <string_view>

namespace mvprot::cli::args {

namespace {

bool listed(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The long name a short option stands for, or null.
const std::string* long_name(char short_name, const OptionTable& options) {
    for (const auto& [c, name] : options.short_names)
        if (c == short_name) return &name;
    return nullptr;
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
    if (s[1] != '-') {
        if (const std::string* name = long_name(s[1], options); name != nullptr && listed(options.values, *name)) {
            o.name = *name;
            o.has_value = s.size() > 2;
            if (o.has_value) o.value = s.substr(2);
            return o;
        }
    }
    const std::size_t eq = s.find('=');
    o.name = s.substr(0, eq);
    o.has_value = eq != std::string::npos;
    if (o.has_value) o.value = s.substr(eq + 1);
    return o;
}

// "; did you mean ..." for a mistyped option name, or an empty text.
std::string suggestion(const std::string& s, const OptionTable& options) {
    if (options.command != nullptr) return usage::did_you_mean_option(s, *options.command);
    const std::string_view name = std::string_view(s).substr(0, s.find('='));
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
    if (!listed(options.values, o.name)) return "unknown option \"" + s + "\"" + suggestion(s, options);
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
    for (const usage::OptionSpec& o : command.options) {
        (o.argument.takes_value() ? t.values : t.flags).emplace_back(o.name);
        if (o.short_name != 0) t.short_names.emplace_back(o.short_name, o.name);
    }
    t.command = &command;
    return t;
}

std::string parse_arguments(const std::vector<std::string>& args, std::size_t first, const OptionTable& options,
                            Arguments* out, Syntax syntax) {
    bool options_done = false;
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string& s = args[i];
        const bool negative =
            syntax.negative_numbers_are_operands && s.size() > 1 && s[0] == '-' && s[1] >= '0' && s[1] <= '9';
        if (options_done || s == "-" || s.size() < 2 || s[0] != '-' || negative) {
            out->operands.push_back(s);
        } else if (s == "--") {
            options_done = true;
        } else if (s == "-h" || s == "--help") {
            out->help = true;
            if (syntax.help_ends_parse) return {};
        } else if (std::string error = option(args, &i, options, out); !error.empty()) {
            return error;
        }
    }
    return {};
}

}  // namespace mvprot::cli::args
