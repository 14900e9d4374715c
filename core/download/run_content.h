// What one run writes: the folder's recordings read once when the run starts, so that every
// module of the run gets exactly the same bytes, whatever happens to the folder meanwhile. One
// copy is shared, read-only, by every port's station.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "core/download/folder_listing.h"
#include "core/download/layout_plan.h"

namespace pellrun {

using RunContent = std::shared_ptr<const LayoutPlan>;

// The plan of `files` with every accepted row's bytes read into memory (PlannedRow::audio). A
// file that changes while it is read is read again; a row whose file cannot be read keeps no
// bytes, and its pass fails on it as it would without a copy.
RunContent ReadRunContent(const std::vector<ListedFile>& files);

// Whether the folder no longer holds what `content` was read from: another listing (a file
// added, removed or renamed), or a row whose file now gives other bytes or another plan. An
// empty `folder` compares the files of the content alone.
bool FolderChanged(const LayoutPlan& content, const std::filesystem::path& folder);

}  // namespace pellrun
