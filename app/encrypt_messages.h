#pragma once
// The packer window's own texts, shown to the user exactly as they stand.

#include <string>

namespace encrypt_msg {

inline const char* const kWindowCaption = "文件夹加密";
inline const char* const kFolder = "文件夹：";
inline const char* const kBrowse = "浏览…";
inline const char* const kChooseFolder = "选择要加密的文件夹";
inline const char* const kPassword = "口令：";
inline const char* const kConfirmation = "确认口令：";
inline const char* const kCipher = "加密方式：";
inline const char* const kAes256 = "AES-256（推荐）";
inline const char* const kTraditional = "传统 ZIP 加密（兼容旧软件）";
inline const char* const kDeleteFolder = "加密后删除原文件夹";
inline const char* const kEncrypt = "加密";
inline const char* const kClose = "关闭";

inline const char* const kError = "错误";
inline const char* const kNotice = "提示";
inline const char* const kNoFolder = "请先选择要加密的文件夹！";
inline std::string FolderMissing(const std::string& folder) {
  return "找不到文件夹 " + folder + "！";
}
inline const char* const kPasswordEmpty = "请输入口令！";
inline const char* const kPasswordsDiffer = "两次输入的口令不一致，请重新输入！";
inline std::string ReplaceOutput(const std::string& output) {
  return output + " 已经存在，要替换它吗？";
}
inline std::string WriteFailed(const std::string& output) {
  return "无法写入 " + output + "：磁盘已满或没有写入权限。";
}
inline std::string PackFailed(const std::string& reason) { return "无法加密该文件夹：\n" + reason; }
inline std::string Packed(const std::string& output) { return "文件夹已经成功加密为：\n" + output; }
inline std::string PackedAndDeleted(const std::string& output) {
  return Packed(output) + "\n原文件夹已删除。";
}
inline std::string CheckFailed(const std::string& output) {
  return "加密后的文件 " + output + " 校验失败，已将其删除，原文件夹保留未动。";
}
inline std::string DeleteFailed(const std::string& output, const std::string& folder) {
  return Packed(output) + "\n但原文件夹 " + folder + " 未能全部删除。";
}
inline std::string KeptIncomplete(const std::string& output, const std::string& folder) {
  return Packed(output) + "\n但原文件夹 " + folder +
         " 中有管道、套接字或设备文件无法加密，原文件夹保留未删除。";
}

}  // namespace encrypt_msg
