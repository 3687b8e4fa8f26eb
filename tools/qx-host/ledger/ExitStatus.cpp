#include "ledger/ExitStatus.h"

namespace qx::host {

namespace {

void add(std::string* why, int count, const char* one, const char* many, const char* what)
{
    if (count <= 0)
        return;
    if (!why->empty())
        *why += ", ";
    *why += std::to_string(count) + ' ' + (count == 1 ? one : many) + ' ' + what;
}

} // namespace

RunVerdict judgeRun(const RunFacts& facts)
{
    RunVerdict verdict;
    if (facts.lineFailed)
        verdict.why = "the serial line failed";
    if (facts.outputFailed)
        verdict.why += verdict.why.empty() ? "the log could not be written" : ", the log could not be written";
    add(&verdict.why, facts.variablesStale, "variable", "variables", "stale");
    add(&verdict.why, facts.variablesNeverRead, "variable", "variables", "never read");
    add(&verdict.why, facts.writesGivenUp, "write", "writes", "given up");
    add(&verdict.why, facts.writesRefused, "write", "writes", "refused");
    add(&verdict.why, facts.writesNotDone, "write", "writes", "not done");
    add(&verdict.why, facts.onceReadsGivenUp, "one-shot read", "one-shot reads", "given up");
    add(&verdict.why, facts.onceReadsNotDone, "one-shot read", "one-shot reads", "not done");
    verdict.exitCode = verdict.why.empty() ? kExitDone : kExitFailed;
    return verdict;
}

} // namespace qx::host
