// The platform's own error texts, shared by every backend so that both
// builds show the same words.
#pragma once

namespace platform {

inline constexpr char SResNotFound[] = "%s リソースが見つかりません";
inline constexpr char SFCreateError[] = "ファイル %s を作成できません";
inline constexpr char SMemoryStreamError[] = "メモリストリームの拡大中にメモリが足りなくなりました";
inline constexpr char SFOpenError[] = "ファイル %s を開けません";
inline constexpr char SReadError[] = "ストリームの読み込みエラー";
inline constexpr char SWriteError[] = "ストリームへの書き込みエラー";
inline constexpr char SRegCreateFailed[] = "キー %s の作成に失敗しました";
inline constexpr char SRegSetDataFailed[] = "'%s' の設定に失敗しました";
inline constexpr char SInvalidRegType[] = "'%s' のデータ型が不正です";

}  // namespace platform
