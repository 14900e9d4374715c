// File paths between Qt's strings and the core's std::filesystem::path, without loss on either
// platform (UTF-16 on Windows, the file system's bytes elsewhere).
#pragma once

#include <QFile>
#include <QString>
#include <filesystem>

namespace pellrun::gui {

inline std::filesystem::path PathOf(const QString& text) {
#ifdef Q_OS_WIN
    return std::filesystem::path(text.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(text).toStdString());
#endif
}

inline QString TextOf(const std::filesystem::path& path) {
#ifdef Q_OS_WIN
    return QString::fromStdWString(path.wstring());
#else
    return QFile::decodeName(path.c_str());
#endif
}

}  // namespace pellrun::gui
