/*
 * Turns the facts of a finished run into an exit code and a sentence saying what failed. Each kind
 * of failure appends its own piece to one comma-separated text, in a fixed order from the serial
 * line to the share of failed exchanges. The exit code is then read off that text, so a new kind
 * of failure counts only if it adds words.
 */
#include "ledger/ExitStatus.h"

#include <cstdio>

namespace qx::host {

namespace {

// Appends one piece such as "2 variables stale (V100, M3)", choosing the singular for exactly 1. A
// count of zero or less adds nothing, not even a comma, so callers need not test first.
void add(std::string* why, int count, const char* one, const char* many, const char* what)
{
    if (count <= 0)
        return;
    if (!why->empty())
        *why += ", ";
    *why += std::to_string(count) + ' ' + (count == 1 ? one : many) + ' ' + what;
}

// " (V100, M3, V7, ...)": the first three names, in parentheses.
std::string firstNames(const std::vector<std::string>& names)
{
    constexpr std::size_t kShown = 3;
    std::string out;
    for (std::size_t i = 0; i < names.size() && i < kShown; ++i)
        out += (i == 0 ? " (" : ", ") + names[i];
    if (names.size() > kShown)
        out += ", ...";
    // No names give an empty text instead of a lone closing parenthesis.
    return out.empty() ? out : out + ")";
}

} // namespace

RunVerdict judgeRun(const RunFacts& facts)
{
    RunVerdict verdict;
    if (facts.lineFailed)
        verdict.why = "the serial line failed";
    if (facts.outputFailed)
        verdict.why += verdict.why.empty() ? "the log could not be written" : ", the log could not be written";
    // The joined text is a temporary that lives until the call returns, which is long enough
    // because add copies it.
    add(&verdict.why, facts.variablesStale, "variable", "variables", ("stale" + firstNames(facts.staleNames)).c_str());
    add(&verdict.why, facts.variablesNeverRead, "variable", "variables",
        ("never read" + firstNames(facts.neverReadNames)).c_str());
    add(&verdict.why, facts.writesGivenUp, "write", "writes", "given up");
    add(&verdict.why, facts.writesRefused, "write", "writes", "refused");
    add(&verdict.why, facts.writesNotDone, "write", "writes", "not done");
    add(&verdict.why, facts.onceReadsGivenUp, "one-shot read", "one-shot reads", "given up");
    add(&verdict.why, facts.onceReadsNotDone, "one-shot read", "one-shot reads", "not done");
    // A run without exchanges counts as 0 % failed, which avoids dividing by zero; 3 failures in
    // 40 exchanges give 7.5.
    const double failedPercent = facts.exchanges > 0 ? 100.0 * static_cast<double>(facts.failedExchanges)
                                                           / static_cast<double>(facts.exchanges)
                                                     : 0.0;
    // The limit itself still passes: with a limit of 5, exactly 5 % is accepted. A limit of 0
    // fails the run on any failed exchange.
    if (facts.maxFailedPercent >= 0 && failedPercent > facts.maxFailedPercent) {
        char share[96];
        std::snprintf(share, sizeof share, "%.1f %% of the exchanges failed (more than --max-failed %g)",
                      failedPercent, facts.maxFailedPercent);
        verdict.why += (verdict.why.empty() ? "" : ", ") + std::string(share);
    }
    verdict.exitCode = verdict.why.empty() ? kExitDone : kExitFailed;
    return verdict;
}

} // namespace qx::host
