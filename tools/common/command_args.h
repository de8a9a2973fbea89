// Options and operands of one command. Options are "--name VALUE",
// "--name=VALUE" or a short "-o VALUE"; "--" ends the options; "--help"
// anywhere asks for the command's help.
#pragma once

#include <map>
#include <string>
#include <vector>

struct OptionSpec
{
    const char* szName; // with its dashes: "-o", "--voice"
    bool bRepeatable;
    bool bFlag = false; // takes no value; Value gives "" when it was given
};

class CCommandArgs
{
public:
    // Every option but a flag takes a value. Throws CUsageError for an unknown option,
    // a missing value or a second use of an option that is not repeatable.
    CCommandArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs);

    bool HelpAsked() const { return m_bHelp; }
    const std::vector<std::string>& Operands() const { return m_operands; }
    // The option's value, or null when it was not given.
    const std::string* Value(const std::string& name) const;
    // Every value of a repeatable option, in the order given.
    std::vector<std::string> Values(const std::string& name) const;
    // Every operand and option value but the one at pOutput (an address
    // Operands() or Value() gave), for the outputs' check against inputs.
    std::vector<std::string> ArgumentsBut(const std::string* pOutput) const;

private:
    bool m_bHelp = false;
    std::vector<std::string> m_operands;
    std::map<std::string, std::vector<std::string>> m_values;
};
