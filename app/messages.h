#pragma once
// The program's own texts, shown to the user exactly as they stand.

#include <string>

#include "platform/user_interface.h"

namespace msg {

inline const char* const kApplicationTitle = "文件夹解密";
inline const char* const kWindowCaption = "解密";
inline const char* const kPrompt = "请输入要解密的文件夹口令：";
inline const char* const kDecrypt = "解密";
inline const char* const kClose = "关闭";
// The terminal asks with the window's prompt, ending in a colon a terminal line can follow.
inline const char* const kTerminalPrompt = "请输入要解密的文件夹口令: ";
inline const char* const kPleaseWait = "正在对文件夹进行解密处理，请稍后...";

inline const char* const kError = "错误";
inline const char* const kNotice = "提示";
inline std::string FolderExists(const std::string& baseName) {
  return "在该目录下已经存在 " + baseName + " 文件夹，请把它改名后再解密！";
}
inline const char* const kPasswordEmpty = "请先输入文件夹密码！";
inline const char* const kNothingExtracted = "文件夹密码错误或你加密的文件夹没有内容！";
inline const char* const kSuccess = "文件夹已经成功解密！";
inline const char* const kFailure = "该文件没有发现有加密的文件夹！";
// The disk is full or may not be written: the copy is whole, the user can make room or move it.
inline const char* const kWriteFailure = "磁盘已满或没有写入权限！";

constexpr uint32_t kErrorFlags = MB_OK | MB_ICONERROR;
constexpr uint32_t kNoticeFlags = MB_OK | MB_ICONINFORMATION;

}  // namespace msg
