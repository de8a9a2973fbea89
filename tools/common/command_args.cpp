/*
 * Sorts a command's arguments into operands and option values in one pass, then answers lookups
 * from what it stored. The constructor does all the checking against the option table, so a
 * finished object holds only known options. Value gives addresses inside the object, which
 * ArgumentsBut uses to tell one argument from another of the same text.
 */
#include "tools/common/command_args.h"

#include "tools/common/tool_error.h"

namespace
{

const OptionSpec* FindSpec(const std::vector<OptionSpec>& specs, const std::string& name)
{
    for (const OptionSpec& option : specs)
    {
        if (name == option.szName)
            return &option;
    }
    return nullptr;
}

} // namespace

CCommandArgs::CCommandArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs)
{
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        // A lone "-" is an operand, which lets commands use it for standard output; the size test
        // also keeps arg[0] from an empty argument.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-')
        {
            m_operands.push_back(arg);
            continue;
        }
        if (arg == "--")
        {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help")
        {
            m_bHelp = true;
            continue;
        }
        std::string name = arg;
        std::string value;
        bool hasValue = false;
        // Only long options split, at the first equals sign: "--sample=3=a.png" gives the value
        // "3=a.png", while "-o=x" is looked up whole.
        if (const size_t equals = arg.find('='); arg.starts_with("--") && equals != std::string::npos)
        {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            hasValue = true;
        }
        const OptionSpec* option = FindSpec(specs, name);
        if (!option)
            throw CUsageError("unknown option " + name);
        if (option->bFlag && hasValue)
            throw CUsageError("option " + name + " takes no value");
        if (!hasValue && !option->bFlag)
        {
            if (i + 1 >= args.size())
                throw CUsageError("option " + name + " needs a value");
            // Taken as it stands, dashes included, so "--at -1" works and a "--help" here is a
            // value.
            value = args[++i];
        }
        std::vector<std::string>& values = m_values[name];
        if (!values.empty() && !option->bRepeatable)
            throw CUsageError("option " + name + " given twice");
        // A flag stores an empty string, which makes Value non-null for it.
        values.push_back(value);
    }
}

const std::string* CCommandArgs::Value(const std::string& name) const
{
    const auto found = m_values.find(name);
    // For a repeatable option this is the last value given. The pointer lives as long as this
    // object.
    return found == m_values.end() || found->second.empty() ? nullptr : &found->second.back();
}

std::vector<std::string> CCommandArgs::ArgumentsBut(const std::string* pOutput) const
{
    std::vector<std::string> arguments;
    for (const std::string& operand : m_operands)
    {
        // Addresses are compared, not text: in "a.vxs -o a.vxs" the operand stays in the list, so
        // the clash can be seen.
        if (&operand != pOutput)
            arguments.push_back(operand);
    }
    for (const auto& [name, values] : m_values)
    {
        for (const std::string& value : values)
        {
            if (&value != pOutput)
                arguments.push_back(value);
        }
    }
    return arguments;
}

std::vector<std::string> CCommandArgs::Values(const std::string& name) const
{
    const auto found = m_values.find(name);
    return found == m_values.end() ? std::vector<std::string>() : found->second;
}
