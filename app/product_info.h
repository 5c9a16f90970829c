#pragma once

// The product's own settings, in one place: what the About box, the monitor
// window's footer link and the desktop entry say about who makes Vellmark.
namespace vellmark::product {

inline constexpr const char* kProductName = "Vellmark";
inline constexpr const char* kVersionText = "Vellmark Version 1.1";
inline constexpr const char* kMakerName = "The Vellmark project";
inline constexpr const char* kWebAddress = "https://vellmark.example.org/";
inline constexpr const char* kRightsNotice = "© 2026 The Vellmark project";
// The footer of the monitor window: the maker's name and web address.
inline constexpr const char* kFooterText = "The Vellmark project  vellmark.example.org";

}  // namespace vellmark::product
