// pellrun-cli plan and image: what a download of a folder would write, without a module.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/json_text.h"
#include "cli/paths.h"
#include "cli/text_columns.h"
#include "cli/whole_file.h"
#include "core/download/flash_image.h"
#include "core/download/folder_listing.h"
#include "core/download/layout_plan.h"
#include "core/download/verification.h"

namespace pellrun::cli {

namespace {

// Both outputs quote times at this speed, the port's default; with --low-speed (9600) a real
// download takes longer.
constexpr int kPlanBaud = 115200;

// Formats through printf so that a number keeps its trailing zeros: 12.5 with 3 decimals gives
// 12.500.
std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Pads to six hex digits, enough for the 8 MiB flash, whose last byte is 0x7FFFFF: 4660 gives
// 0x001234. A full 32-bit value widens to eight digits and still fits the buffer.
std::string Hex24(std::uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06" PRIX32, address);
    return text;
}

void PrintPlanJson(const LayoutPlan& plan, int eraseMs) {
    std::string out = "{\"recordings\":[";
    bool first = true;
    for (const PlannedRow& row : plan.rows) {
        if (!row.accepted()) continue;
        out += first ? "" : ",";
        first = false;
        out += "{\"number\":" + std::to_string(row.number) +
               ",\"name\":" + JsonString(row.file.name) +
               ",\"format\":" + std::to_string(row.formatCode) +
               ",\"start\":" + std::to_string(row.start) + ",\"end\":" + std::to_string(row.end) +
               ",\"bytes\":" + std::to_string(row.audioLength) +
               ",\"seconds\":" + Fixed(RowSeconds(row), 3) + "}";
    }
    out += "],\"refused\":[";
    first = true;
    for (const PlannedRow& row : plan.rows) {
        if (row.accepted()) continue;
        out += first ? "" : ",";
        first = false;
        out += "{\"name\":" + JsonString(row.file.name) + ",\"reason\":" + JsonString(row.reason) +
               "}";
    }
    out += "],\"used_bytes\":" + std::to_string(plan.usedBytes) +
           ",\"capacity_bytes\":" + std::to_string(kFlashCapacity) +
           ",\"fits\":" + (plan.fits ? "true" : "false") +
           (plan.fits ? "" : ",\"reason\":" + JsonString(DoesNotFitText(plan))) +
           ",\"estimate_seconds\":" + Fixed(plan.EstimateSeconds(kPlanBaud, eraseMs), 3) +
           ",\"erase_ms\":" + std::to_string(eraseMs) + ",\"erase_ms_from\":" +
           JsonString(EraseTimeFromName(eraseMs == kTypicalSectorEraseMs ? EraseTimeFrom::Typical
                                                                         : EraseTimeFrom::Given)) +
           ",\"verify_seconds\":{\"full\":" +
           Fixed(VerifySeconds(plan, VerifyMode::Full, kPlanBaud), 3) +
           ",\"quick\":" + Fixed(VerifySeconds(plan, VerifyMode::Quick, kPlanBaud), 3) + "}}\n";
    std::cout << out;
}

// The name column is as wide as the widest name shows on a terminal (at least 24 columns).
int NameColumnWidth(const LayoutPlan& plan) {
    int columns = 24;
    for (const PlannedRow& row : plan.rows)
        columns = std::max(columns, DisplayWidth(TerminalSafe(row.file.name)));
    return columns;
}

void PrintPlanText(const LayoutPlan& plan, int eraseMs) {
    const int nameColumns = NameColumnWidth(plan);
    std::printf("%4s  %s %-21s %-9s %-9s %9s %9s\n", "No.", PadToWidth("Name", nameColumns).c_str(),
                "Format", "Start", "End", "Bytes", "Seconds");
    for (const PlannedRow& row : plan.rows) {
        const std::string name = PadToWidth(TerminalSafe(row.file.name), nameColumns);
        if (!row.accepted()) {
            std::printf("%4d  %s refused: %s\n", row.number, name.c_str(), row.reason.c_str());
            continue;
        }
        std::printf("%4d  %s %-21s %-9s %-9s %9" PRIu64 " %9.3f\n", row.number, name.c_str(),
                    FormatDescription(row.formatCode), Hex24(row.start).c_str(),
                    Hex24(row.end).c_str(), row.audioLength, RowSeconds(row));
    }
    const std::string fit = plan.fits ? "fits" : "does not fit: " + DoesNotFitText(plan);
    std::printf("used %" PRIu64 " of %u bytes (%" PRIu64 " KB of 8192 KB): %s\n", plan.usedBytes,
                kFlashCapacity, (plan.usedBytes + 1023) / 1024, fit.c_str());
    std::printf("download time at %d baud: %.1f s (sector erase %d ms, %s)\n", kPlanBaud,
                plan.EstimateSeconds(kPlanBaud, eraseMs), eraseMs,
                eraseMs == kTypicalSectorEraseMs ? "typical of the module's flash" : "as given");
    std::printf("read-back at %d baud: full %.1f s, quick %.1f s\n", kPlanBaud,
                VerifySeconds(plan, VerifyMode::Full, kPlanBaud),
                VerifySeconds(plan, VerifyMode::Quick, kPlanBaud));
    std::fflush(stdout);
}

struct ImageOptions {
    std::string folder;
    std::string output;
    bool skipRefused = false;
};

int RunImage(const ImageOptions& options) {
    const LayoutPlan plan = PlanLayout(ScanFolder(options.folder));
    const PlanRefusal refusal = CheckPlan(plan, options.skipRefused);
    if (refusal != PlanRefusal::None) {
        PrintRefusal(plan, refusal);
        return kExitRefused;
    }
    const FlashImage image = BuildFlashImage(plan);
    if (!image.ok()) {
        std::cerr << image.FileAndReason() << std::endl;
        return kExitFailed;
    }
    if (const std::string error = WriteWholeFile(PathFromUtf8(options.output), image.bytes);
        !error.empty()) {
        std::cerr << error << std::endl;
        return kExitFailed;
    }
    std::cout << options.output << ": " << plan.acceptedCount() << " recordings, " << plan.usedBytes
              << " bytes used" << std::endl;
    return kExitOk;
}

}  // namespace

void PrintRefusal(const LayoutPlan& plan, PlanRefusal refusal) {
    LayoutPlan shown = plan;
    for (PlannedRow& row : shown.rows)
        row.file.name = TerminalSafe(row.file.name);
    std::string text = PlanRefusalText(shown, refusal);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    std::cerr << text << std::endl;
    if (refusal == PlanRefusal::HasRefusedRows) std::cerr << kSkipRefusedHint << std::endl;
}

std::vector<ListedFile> WithShownNames(std::vector<ListedFile> files) {
    for (ListedFile& file : files)
        file.name = TerminalSafe(file.name);
    return files;
}

void AddPlanCommands(CLI::App& app, Commands& commands) {
    struct PlanOptions {
        std::string folder;
        bool json = false;
        int eraseMs = kTypicalSectorEraseMs;
    };
    auto planOptions = std::make_shared<PlanOptions>();
    CLI::App* plan = app.add_subcommand(
        "plan", "Show where a download of FOLDER puts each recording, and whether it fits");
    plan->add_option("FOLDER", planOptions->folder, "Folder of WAV recordings")
        ->required()
        ->check(CLI::ExistingDirectory);
    plan->add_flag("--json", planOptions->json, "Print JSON");
    plan->add_option("--erase-ms", planOptions->eraseMs,
                     "Sector-erase time the estimate counts (default: 45, typical of the flash)")
        ->check(CLI::Range(0, 1000));
    commands.Add(plan, [planOptions] {
        const LayoutPlan layout = PlanLayout(ScanFolder(planOptions->folder));
        if (planOptions->json)
            PrintPlanJson(layout, planOptions->eraseMs);
        else
            PrintPlanText(layout, planOptions->eraseMs);
        return kExitOk;
    });

    auto imageOptions = std::make_shared<ImageOptions>();
    CLI::App* image = app.add_subcommand(
        "image", "Write the 8 MiB flash image a download of FOLDER leaves in a module");
    image->add_option("FOLDER", imageOptions->folder, "Folder of WAV recordings")
        ->required()
        ->check(CLI::ExistingDirectory);
    image->add_option("-o,--output", imageOptions->output, "Image file to write")->required();
    image->add_flag("--skip-refused", imageOptions->skipRefused,
                    "Leave the numbers of files that cannot be downloaded empty");
    commands.Add(image, [imageOptions] { return RunImage(*imageOptions); });
}

}  // namespace pellrun::cli
