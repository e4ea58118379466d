#pragma once

#include "logfiles/printsettings.h"
#include "measurements/logtable.h"

class QPrinter;

namespace talvent
{

// Prints the whole table, header row included, with the settings' fonts, borders, title and
// page items, as many copies as the printer is set to; the page number reads
// "<prefix>page<sep>pages<suffix>". Throws AppError when the printer cannot be started.
void printLogTable(const LogTable &table, const PrintSettings &settings, QPrinter *printer);

} // namespace talvent
