/*
 * Holds the packer window's labels and box texts as UTF-8 literals, and composes the variable ones
 * from paths, strength estimates and progress. Duration turns a count of seconds into one rounded
 * unit for both the strength line and the time left on the bar.
 */
#pragma once
// The packer window's own texts, shown to the user exactly as they stand.

#include <cmath>
#include <string>

#include "pack/pack_progress.h"
#include "pack/password_strength.h"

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
inline const char* const kGenerate = "生成口令";
inline const char* const kEncrypt = "加密";
inline const char* const kClose = "关闭";

// Captions of the error and notice boxes the commands show.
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
// What the receiver of a copy that lost its execute bit (mailed, downloaded) does.
inline const char* const kExecuteBitHint =
    "收到的副本若无法运行：在其属性中勾选“允许作为程序执行文件”，\n"
    "或执行 chmod +x 加上执行权限，或用 7-Zip 直接打开它。";
// Every message about a written copy except CheckFailed starts from this, so the execute-bit hint
// always follows the path.
inline std::string Packed(const std::string& output) {
  return "文件夹已经成功加密为：\n" + output + "\n\n" + kExecuteBitHint;
}
inline std::string PackedAndDeleted(const std::string& output) {
  return Packed(output) + "\n\n原文件夹已永久删除。";
}
inline std::string PackedAndTrashed(const std::string& output) {
  return Packed(output) + "\n\n原文件夹已移到回收站，需要时可从回收站还原。";
}
inline std::string NoTrash(const std::string& folder) {
  return "文件夹 " + folder + " 所在的磁盘上没有可用的回收站。\n要永久删除原文件夹吗？";
}
inline std::string CheckFailed(const std::string& output) {
  return "加密后的文件 " + output + " 校验失败，已将其删除，原文件夹保留未动。";
}
inline std::string DeleteFailed(const std::string& output, const std::string& folder) {
  return Packed(output) + "\n\n但原文件夹 " + folder + " 未能移到回收站或删除。";
}
inline std::string KeptIncomplete(const std::string& output, const std::string& folder) {
  return Packed(output) + "\n\n但原文件夹 " + folder +
         " 中有管道、套接字或设备文件无法加密，原文件夹保留未删除。";
}

// "约 3 小时", in the largest unit that gives a whole number.
inline std::string Duration(double seconds) {
  struct TUnit {
    double Seconds;
    const char* Name;
  };
  // Ordered largest first, so the first unit not above seconds is the largest that fits; the first
  // is a hundred years.
  static const TUnit kUnits[] = {{365.25 * 86400 * 100, "个世纪"},
                                 {365.25 * 86400, "年"},
                                 {86400, "天"},
                                 {3600, "小时"},
                                 {60, "分钟"},
                                 {1, "秒"}};
  // Below one second gets its own phrase, as no unit would match.
  if (seconds < 1) return "不到 1 秒";
  // At a million years or more a fixed phrase replaces the count.
  if (seconds >= 365.25 * 86400 * 1e6) return "超过一百万年";
  // 7200 seconds skips century, year and day and gives 2 hours; 90 seconds is 1.5 minutes, which
  // llround makes 2.
  for (const TUnit& unit : kUnits) {
    if (seconds >= unit.Seconds)
      return "约 " + std::to_string(std::llround(seconds / unit.Seconds)) + " " + unit.Name;
  }
  // Reached only by input no comparison above holds for, such as NaN.
  return "";
}

inline const char* RatingName(TPasswordRating rating) {
  // Strong, and any other rating, fall to the default.
  switch (rating) {
    case TPasswordRating::Weak:
      return "弱";
    case TPasswordRating::Medium:
      return "中";
    default:
      return "强";
  }
}
// Beside the password as it is typed.
inline std::string Strength(const TPasswordStrength& strength) {
  // Joins the rating name with the guessing time Duration gives for strength.Seconds.
  return std::string("强度：") + RatingName(strength.Rating) + "，" + Duration(strength.Seconds) +
         "可猜出（每秒千万次）";
}
inline std::string WeakPassword(const TPasswordStrength& strength) {
  // Asked by the encrypt command before packing; a weak rating without a yes declines the run.
  return "这个口令太弱：按每秒 1000 万次猜测（一块显卡的速度），" + Duration(strength.Seconds) +
         "就能猜出。\n仍要使用它吗？";
}

inline const char* const kGeneratedCaption = "生成的口令";
inline const char* const kGeneratedNote =
    "新口令已填入两个口令框。请把它抄下或复制保存：\n它只显示这一次，忘记它就无法还原文件夹。";
inline const char* const kCopy = "复制";
inline const char* const kOk = "确定";

// On the bar while packing: "45%  剩余约 12 秒  照片/目录.txt".
inline std::string Progress(const TPackProgress& progress) {
  // The percent always shows; the time left only when SecondsLeft is not negative, and the entry
  // only when one is set.
  std::string text = std::to_string(progress.Percent()) + "%";
  const double left = progress.SecondsLeft();
  if (left >= 0) text += "  剩余" + Duration(left);
  if (!progress.Entry.empty()) text += "  " + progress.Entry;
  return text;
}
// The check reuses the bar with its own text, at the percent CheckPackedCopy reports.
inline std::string Checking(int percent) {
  return "正在校验加密后的文件… " + std::to_string(percent) + "%";
}

}  // namespace encrypt_msg
