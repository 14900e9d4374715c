#include "core/download/run_content.h"

#include <algorithm>

#include "core/download/flash_image.h"

namespace pellrun {

namespace {

constexpr int kReadAttempts = 3;

// The row's bytes from the audio on, as far as its last chunk reaches past the audio's end.
std::shared_ptr<const std::vector<std::uint8_t>> ReadRowBytes(const PlannedRow& row) {
    FilePointer file = OpenForReading(row.file.path);
    if (!file) return nullptr;
    std::uint64_t reach = 0;
    for (const AudioChunk& chunk : ChunksOf(row))
        reach = std::max<std::uint64_t>(reach, chunk.address - row.start + chunk.count);
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(reach);
    PlannedRow fromFile = row;
    fromFile.audio = nullptr;
    std::size_t got = 0;
    for (const AudioChunk& chunk : ChunksOf(row)) {
        if (!ReadChunkBytes(file.get(), fromFile, chunk, bytes->data() + got)) return nullptr;
        got += chunk.count;
    }
    return bytes;
}

bool SameLayout(const PlannedRow& a, const PlannedRow& b) {
    return a.file.path == b.file.path && a.verdict == b.verdict && a.reason == b.reason &&
           a.formatCode == b.formatCode && a.start == b.start && a.end == b.end &&
           a.audioOffset == b.audioOffset && a.audioLength == b.audioLength;
}

bool SameLayout(const LayoutPlan& a, const LayoutPlan& b) {
    return a.rows.size() == b.rows.size() &&
           std::equal(a.rows.begin(), a.rows.end(), b.rows.begin(),
                      [](const PlannedRow& x, const PlannedRow& y) { return SameLayout(x, y); });
}

bool SameBytes(const PlannedRow& a, const PlannedRow& b) {
    if (!a.audio || !b.audio) return a.audio == b.audio;
    return *a.audio == *b.audio;
}

std::vector<ListedFile> FilesOf(const LayoutPlan& plan) {
    std::vector<ListedFile> files;
    for (const PlannedRow& row : plan.rows)
        files.push_back(row.file);
    return files;
}

bool SameListing(const std::vector<ListedFile>& listed, const LayoutPlan& content) {
    return listed.size() == content.rows.size() &&
           std::equal(listed.begin(), listed.end(), content.rows.begin(),
                      [](const ListedFile& file, const PlannedRow& row) {
                          return file.path == row.file.path;
                      });
}

}  // namespace

RunContent ReadRunContent(const std::vector<ListedFile>& files) {
    auto content = std::make_shared<LayoutPlan>(PlanLayout(files));
    // A file rewritten between its header and its bytes would pair one version's plan with the
    // other's audio: read until the plan is the same before and after the bytes.
    for (int attempt = 1;; ++attempt) {
        for (PlannedRow& row : content->rows)
            if (row.accepted()) row.audio = ReadRowBytes(row);
        LayoutPlan after = PlanLayout(files);
        if (SameLayout(*content, after) || attempt == kReadAttempts) break;
        *content = std::move(after);
    }
    return content;
}

bool FolderChanged(const LayoutPlan& content, const std::filesystem::path& folder) {
    std::vector<ListedFile> files = FilesOf(content);
    if (!folder.empty()) {
        const std::vector<ListedFile> listed = ScanFolder(folder);
        if (!SameListing(listed, content)) return true;
    }
    const RunContent now = ReadRunContent(files);
    if (!SameLayout(content, *now)) return true;
    for (std::size_t i = 0; i < content.rows.size(); ++i)
        if (!SameBytes(content.rows[i], now->rows[i])) return true;
    return false;
}

}  // namespace pellrun
