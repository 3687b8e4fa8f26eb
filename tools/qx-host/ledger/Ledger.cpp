/*
 * Turns the polling loop's exchanges and the driver's reports into running statistics, link
 * figures and the freshness of variables. exchanged() passes each exchange to count(), which
 * updates the counters, the last error and the link state, then to track(), which updates the
 * figures and the freshness. Both tell the outcome by the result: 1 is good, 0 is a failure still
 * to be retried, and other values are give-ups. variablesSet() gives the spans that reads are
 * matched to and the number of blocks that make a cycle.
 */
#include "ledger/Ledger.h"

#include "exchange/Utf8.h"
#include "tools/common/FrameView.h"

namespace qx::host {

namespace {

// Cyclic read blocks are the driver's own records; one-shot reads carry the
// host's item numbers, writes access 1.
bool isCyclicRead(const VarInfo& var) { return var.access == 0 && var.itemId == -1; }

// The elements a read request asks for, found from its function and Modbus
// address in the area table; count 0 for anything else.
ElementSpan spanOfRead(const QByteArray& request)
{
    const qx::tools::FrameView frame(request);
    ElementSpan span;
    // Without a quantity the span stays empty, and the address, function and station below are not
    // dereferenced.
    if (!frame.quantity())
        return span;
    const int modbusAddress = *frame.address();
    for (const qx::RegisterArea& area : qx::kRegisterAreas) {
        // Function and range must both match. An area with base 2048 and capacity 1024 would take
        // 2048 to 3071, and address 2148 would become element 100.
        if (area.readFunction != *frame.function() || modbusAddress < area.modbusBase
            || modbusAddress >= area.modbusBase + area.capacity)
            continue;
        span.station = *frame.station();
        span.area = qx::areaIndex(area);
        span.address = modbusAddress - area.modbusBase;
        span.count = *frame.quantity();
    }
    return span;
}

// The elements a read or write request covers, as the variables name them:
// "M100-M107", "V10"; empty for a request of no area.
std::string elementsOf(const QByteArray& request)
{
    const qx::tools::FrameView frame(request);
    if (!frame.function() || !frame.address())
        return std::string();
    const int function = *frame.function();
    const int modbusAddress = *frame.address();
    // Functions 5 and 6 write one element and carry its value where other requests have a
    // quantity.
    const bool single = function == 5 || function == 6;
    const int count = single ? 1 : frame.quantity().value_or(0);
    for (const qx::RegisterArea& area : qx::kRegisterAreas) {
        // Function 16 writes several registers, so it is matched to the areas whose single write
        // is function 6.
        const bool served = area.readFunction == function || area.writeFunction == function
                            || (function == 16 && area.writeFunction == 6);
        if (!served || count < 1 || modbusAddress < area.modbusBase || modbusAddress >= area.modbusBase + area.capacity)
            continue;
        const int first = modbusAddress - area.modbusBase;
        const std::string name(area.name);
        // First element 100 of area M with count 8 gives "M100-M107"; with count 1 it gives
        // "M100".
        return name + std::to_string(first) + (count > 1 ? "-" + name + std::to_string(first + count - 1) : "");
    }
    return std::string();
}

// The station a request went to; 0 (broadcast) for none.
int stationOf(const QByteArray& request)
{
    return qx::tools::FrameView(request).station().value_or(0);
}

ElementSpan spanOfVariable(const Variable& variable)
{
    return ElementSpan{variable.station, qx::areaIndex(*variable.area), variable.address, variable.count};
}

} // namespace

Ledger::Ledger() : cycleStart_(Clock::now()) {}

// Starts freshness and the cycle afresh for a new set of variables. The statistics, the figures
// and the link state carry on.
void Ledger::variablesSet(const QList<Variable>& variables, int readBlocks)
{
    std::vector<ElementSpan> spans;
    for (const Variable& variable : variables)
        spans.push_back(spanOfVariable(variable));
    freshness_.reset(spans);
    readBlocks_ = readBlocks;
    blocksThisCycle_ = 0;
    cycleStart_ = Clock::now();
}

void Ledger::startCycle()
{
    cycleStart_ = Clock::now();
}

void Ledger::carried(int foreignFrames)
{
    ++statistics_.exchanges;
    statistics_.foreignFrames += foreignFrames;
}

void Ledger::exchanged(const Exchange& exchange)
{
    count(exchange);
    track(exchange);
}

void Ledger::reported(const Report& report)
{
    if (report.status == 1)
        ++statistics_.reportsDone;
    else
        ++statistics_.reportsGivenUp;
}

void Ledger::track(const Exchange& exchange)
{
    // One steady reading serves the rates and the freshness; the error event takes the system
    // clock, which gives a time of day.
    const Clock::time_point now = Clock::now();
    const bool good = exchange.result == 1;
    figures_.exchange(now, good);
    const int station = stationOf(exchange.request);
    if (good && exchange.replyLength > 0)
        figures_.response(station, exchange.responseTime);
    // Every failed attempt is logged, so two retries and a give-up leave three events, only the
    // last marked as given up.
    if (!good)
        figures_.error(ErrorEvent{std::chrono::system_clock::now(), station,
                                  utf8(describeRequest(exchange.request)), failureText(exchange),
                                  exchange.result != 0, elementsOf(exchange.request),
                                  shortCauseText(exchange.cause)});
    // Writes end here; one-shot reads go on and refresh variables just as cyclic ones do.
    if (exchange.var.access != 0)
        return;
    const ElementSpan span = spanOfRead(exchange.request);
    // A failure still to be retried leaves the freshness as it was.
    if (good)
        freshness_.readGood(span, now);
    else if (exchange.result != 0)
        freshness_.readGivenUp(span, failureText(exchange), shortCauseText(exchange.cause));
}

void Ledger::count(const Exchange& exchange)
{
    const int station = stationOf(exchange.request);
    if (exchange.result == 1) {
        ++statistics_.goodReplies;
        // Only the station that failed last can mark its error recovered, whereas a good reply
        // from any station clears linkFailed_ below.
        if (!statistics_.lastError.empty() && station == statistics_.lastErrorStation)
            statistics_.lastErrorRecovered = true;
        linkFailed_ = false;
        countCycle(exchange);
        return;
    }
    // Set together, so that the code always belongs to the cause beside it.
    statistics_.lastError = failureText(exchange);
    statistics_.lastErrorCode = failureCode(exchange);
    statistics_.lastErrorStation = station;
    statistics_.lastErrorAt = Clock::now();
    statistics_.lastErrorRecovered = false;
    if (exchange.result == 0) {
        ++statistics_.retries;
    } else {
        ++statistics_.giveUps;
        ++statistics_.giveUpsByCode[exchange.result];
        if (exchange.var.access == 1)
            ++statistics_.writeGiveUps;
        linkFailed_ = true;
    }
    countCycle(exchange);
}

void Ledger::countCycle(const Exchange& exchange)
{
    // A retried block is not finished yet, but a given-up one counts, so a silent station does not
    // keep the cycle from completing.
    if (exchange.result == 0 || !isCyclicRead(exchange.var))
        return;
    // With three read blocks, the first two return here and the third closes the cycle.
    if (++blocksThisCycle_ < readBlocks_)
        return;
    const Clock::time_point now = Clock::now();
    ++statistics_.cycles;
    statistics_.lastCycleTime = now - cycleStart_;
    cycleStart_ = now;
    blocksThisCycle_ = 0;
}

} // namespace qx::host
