#pragma once

#include "core/workprogress.h"
#include "logfiles/printsettings.h"
#include "measurements/logtable.h"

class QPrinter;

namespace talvent
{

// Prints the whole table, header row included, with the settings' fonts, borders, title and
// page items, as many copies as the printer is set to; the page number reads
// "<prefix>page<sep>pages<suffix>". Throws AppError when the printer cannot be started.
//
// After each page it paints it asks progress.go(pages painted, pages to paint), the pages of
// every copy it paints itself counted (a printer that makes its own copies gets each page
// once). The caller may run events there: the settings are copied, but the table and the
// printer must stay as they are until the call returns. A stop calls printer->abort() and
// throws WorkCancelled.
//
// Printing to a PDF file goes into a scratch file beside it that replaces the file only when
// the printout is complete: a cancelled or failed printout leaves the file as it was. The
// printer keeps its output file name.
void printLogTable(const LogTable &table, const PrintSettings &settings, QPrinter *printer,
                   const WorkProgress &progress = {});

} // namespace talvent
