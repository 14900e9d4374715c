#include "core/link/os_reason_zh.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <locale.h>
#endif

namespace pellrun {

namespace {

// Where the system has no Chinese catalogue: the values an operator meets with ports and files.
struct OwnText {
    int number;
    const char* text;
};

const OwnText kOwnTexts[] = {
    {EPERM, "不允许的操作"},
    {ENOENT, "没有那个文件或目录"},
    {EINTR, "被中断的系统调用"},
    {EIO, "输入/输出错误"},
    {ENXIO, "没有那个设备或地址"},
    {EBADF, "错误的文件描述符"},
    {EAGAIN, "资源暂时不可用"},
    {ENOMEM, "无法分配内存"},
    {EACCES, "权限不够"},
    {EBUSY, "设备或资源忙"},
    {EEXIST, "文件已存在"},
    {ENODEV, "没有那个设备"},
    {ENOTDIR, "不是目录"},
    {EISDIR, "是一个目录"},
    {EINVAL, "无效的参数"},
    {EMFILE, "打开的文件过多"},
    {ENOTTY, "对设备不适当的 ioctl 操作"},
    {EFBIG, "文件过大"},
    {ENOSPC, "设备上没有空间"},
    {EROFS, "只读文件系统"},
    {ENAMETOOLONG, "文件名过长"},
#ifdef ETIMEDOUT
    {ETIMEDOUT, "连接超时"},
#endif
#ifdef EDQUOT
    {EDQUOT, "超出磁盘限额"},
#endif
};

constexpr int kLastErrno = 200;

const char* OwnTextFor(int number) {
    for (const OwnText& entry : kOwnTexts)
        if (entry.number == number) return entry.text;
    return nullptr;
}

#ifndef _WIN32
bool HasChinese(const std::string& text) {
    // Any byte outside ASCII: the catalogue had a translation (an untranslated text stays ASCII).
    return std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; });
}

std::string TextIn(locale_t locale, int number) {
    if (locale == static_cast<locale_t>(nullptr)) return {};
    const char* text = strerror_l(number, locale);
    return text != nullptr ? std::string(text) : std::string();
}

locale_t ChineseLocale() {
    static const locale_t locale = [] {
        for (const char* name : {"zh_CN.UTF-8", "zh_CN.utf8"}) {
            if (locale_t made = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr)))
                return made;
        }
        return static_cast<locale_t>(nullptr);
    }();
    return locale;
}

locale_t CLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}
#endif

// The texts the C library gives for `number`: in the C locale and in the program's own.
std::vector<std::string> SystemTexts(int number) {
    std::vector<std::string> texts;
#ifndef _WIN32
    texts.push_back(TextIn(CLocale(), number));
#endif
    texts.emplace_back(std::strerror(number));
    return texts;
}

// Every known reason with its Chinese text, the longest first, so that "No such device or
// address" is replaced before "No such device".
const std::vector<std::pair<std::string, std::string>>& Replacements() {
    static const std::vector<std::pair<std::string, std::string>> replacements = [] {
        std::vector<std::pair<std::string, std::string>> list;
        for (int number = 1; number <= kLastErrno; ++number) {
            const std::string chinese = ChineseErrnoText(number);
            for (const std::string& text : SystemTexts(number)) {
                if (text.empty() || text == chinese || text.rfind("Unknown error", 0) == 0)
                    continue;
                list.emplace_back(text, chinese);
            }
        }
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
            return a.first.size() > b.first.size();
        });
        return list;
    }();
    return replacements;
}

}  // namespace

std::string ChineseErrnoText(int number) {
#ifndef _WIN32
    const std::string system = TextIn(ChineseLocale(), number);
    if (HasChinese(system)) return system;
#endif
    if (const char* own = OwnTextFor(number)) return own;
    return std::strerror(number);
}

std::string ChineseOsReasons(const std::string& text) {
    if (text.empty()) return text;
    std::string result = text;
    for (const auto& [english, chinese] : Replacements()) {
        for (std::size_t at = result.find(english); at != std::string::npos;
             at = result.find(english, at + chinese.size()))
            result.replace(at, english.size(), chinese);
    }
    return result;
}

}  // namespace pellrun
