// SpotMap: clickable spots from an image's layers (see spot_map.h).
#include "view/spot_map.h"

#include <algorithm>
#include <string_view>

#include "foundation/text.h"
#include "graphics/blit.h"

namespace {

// The sprite of a spot that a layer-name prefix fills; null for other bytes.
Sprite* sprite_for_prefix(Spot& spot, char prefix) {
  // Covers exactly the seven bytes is_prefix accepts, so Load never dereferences a null result.
  switch (prefix) {
    case '=': return &spot.normal;
    case '-': return &spot.disable;
    case '?': return &spot.popup;
    case '&': return &spot.label;
    case '+': return &spot.hover;
    case '@': return &spot.active;
    case '*': return &spot.mask;
    default: return nullptr;
  }
}

bool is_prefix(char c) { return std::string_view("=-?&+@*").find(c) != std::string_view::npos; }

// A sprite without pixel data counts as unset.
bool empty(const Sprite& s) { return s.Data() == nullptr; }

template <typename Match>
void remove_spots(std::vector<Spot>& spots, Match match) {
  // Erase-remove keeps the remaining spots in their order, which decides hit priority.
  spots.erase(std::remove_if(spots.begin(), spots.end(), match), spots.end());
}

// Halves in 64 bits: an offset near the limit must not overflow.
int32_t centre(int32_t offset, int32_t size) {
  // For example offset 100 and width 51 give 125; the sum is cut back to 32 bits through an
  // unsigned value.
  return static_cast<int32_t>(static_cast<uint32_t>(int64_t{offset} + size / 2));
}

}  // namespace

void Spot::Move(int dx, int dy) {
  for (Sprite* s : {&normal, &disable, &hover, &active, &mask}) {
    // Adds in unsigned arithmetic so an overflow wraps instead of being undefined.
    s->x = static_cast<int32_t>(static_cast<uint32_t>(s->x) + static_cast<uint32_t>(dx));
    s->y = static_cast<int32_t>(static_cast<uint32_t>(s->y) + static_cast<uint32_t>(dy));
  }
}

void Spot::SetVisible(bool on) { is_visible = on; }

void Spot::SetEnable(bool on) {
  is_enable = on;
  if (on) is_visible = true;
}

void Spot::SetActive(bool on) {
  is_active = on;
  if (on) is_visible = true;
}

void Spot::Complete() {
  // Unset hover, active and mask take the normal sprite, so a spot with only a normal layer still
  // hits and draws.
  if (empty(hover)) hover = normal;
  if (empty(active)) active = normal;
  if (empty(mask)) mask = normal;
  x = centre(mask.x, mask.Width());
  y = centre(mask.y, mask.Height());
  is_visible = true;
  // is_enable is left as it was: Load sets it false afterwards, while Add keeps the caller's
  // value.
  is_active = false;
}

void SpotMap::Load(const Frames& frames) {
  // Only spots created by this call lie at or beyond first_new; spots matched by an existing name
  // get the new sprites but keep their id and state.
  const size_t first_new = spots.size();
  for (const Frame& frame : frames) {
    if (frame.name.empty() || !is_prefix(frame.name[0])) continue;
    // A later layer with the same prefix and name replaces the earlier sprite.
    Spot& spot = FindByName(frame.name.substr(1));
    *sprite_for_prefix(spot, frame.name[0]) = frame;
  }
  for (size_t i = first_new; i < spots.size(); ++i) {
    spots[i].Complete();
    // Every new spot has id 0 until Bind gives it one.
    spots[i].id = 0;
    spots[i].is_enable = false;
  }
}

void SpotMap::Unload() {
  spots.clear();
  sprites.clear();
}

void SpotMap::Add(const Spot& spot) {
  spots.push_back(spot);
  spots.back().Complete();
}

void SpotMap::RemoveByName(const std::string& name) {
  remove_spots(spots, [&](const Spot& s) { return equal_ascii_nocase(s.name, name); });
}

void SpotMap::RemoveById(int32_t id) {
  remove_spots(spots, [&](const Spot& s) { return s.id == id; });
}

// Every spot of that name is bound, enabled and shown, not just the first.
void SpotMap::Bind(const std::string& name, int32_t id) {
  for (Spot& s : spots) {
    if (!equal_ascii_nocase(s.name, name)) continue;
    s.id = id;
    s.is_enable = true;
    s.is_visible = true;
  }
}

void SpotMap::VisibleAll(bool on) {
  for (Spot& s : spots) s.SetVisible(on);
}
void SpotMap::EnableAll(bool on) {
  for (Spot& s : spots) s.SetEnable(on);
}
void SpotMap::ActiveAll(bool on) {
  for (Spot& s : spots) s.SetActive(on);
}
void SpotMap::Visible(int32_t id, bool on) {
  // All spots sharing the id change, so spots still at id 0 change together.
  for (Spot& s : spots)
    if (s.id == id) s.SetVisible(on);
}
void SpotMap::Enable(int32_t id, bool on) {
  for (Spot& s : spots)
    if (s.id == id) s.SetEnable(on);
}
void SpotMap::Active(int32_t id, bool on) {
  for (Spot& s : spots)
    if (s.id == id) s.SetActive(on);
}

int32_t SpotMap::Check(int x, int y) {
  // Cleared first so a miss leaves hit 0 and a zero size, which makes GetPosH and GetPosV return
  // 0; hit_x and hit_y keep their old values.
  hit = 0;
  hit_width = 0;
  hit_height = 0;
  for (const Spot& s : spots) {
    if (!s.is_enable || !s.is_visible) continue;
    // Active spots are skipped as buttons but still hit in switch mode.
    if (s.is_active && !switch_mode) continue;
    const Sprite& m = s.mask;
    // Only 4-byte pixels are read: a mask of another depth is never hit.
    if (empty(m) || m.Depth() != 4) continue;
    const int64_t lx = int64_t{x} - m.x, ly = int64_t{y} - m.y;
    if (lx < 0 || lx >= m.Width() || ly < 0 || ly >= m.Height()) continue;
    // Byte 3 of each pixel is alpha: in a 10-wide mask, point (3, 2) reads byte (2 * 10 + 3) * 4 +
    // 3 = 95.
    if (m.Data()[(ly * m.Width() + lx) * 4 + 3] == 0) continue;
    hit = s.id;
    hit_x = static_cast<int32_t>(lx);
    hit_y = static_cast<int32_t>(ly);
    hit_width = m.Width();
    hit_height = m.Height();
    // The first spot in list order that hits wins.
    break;
  }
  return hit;
}

bool SpotMap::Hovered(const Spot& s) const {
  // A spot counts as hovered when its id matches the last Check result.
  return !switch_mode && s.is_visible && s.is_enable && !s.is_active && s.id == hit;
}

const Sprite* SpotMap::Face(const Spot& s) const {
  if (!s.is_visible) return nullptr;
  // Priority: hidden draws nothing, disabled shows disable, active shows active, then hover or
  // normal.
  if (!s.is_enable) return &s.disable;
  if (s.is_active) return &s.active;
  return Hovered(s) ? &s.hover : &s.normal;
}

void SpotMap::Draw(Image& target, int x, int y, bool popup) {
  // Labels go first so the faces are drawn over them; popups come last, on top of everything.
  for (const Spot& s : spots)
    if (Hovered(s)) blit_sprite(target, x, y, s.label);
  for (const Spot& s : spots)
    if (const Sprite* face = Face(s)) blit_sprite(target, x, y, *face);
  for (const Sprite& sprite : sprites) blit_sprite(target, x, y, sprite);
  if (!popup) return;
  for (const Spot& s : spots)
    if (Hovered(s)) blit_sprite(target, x, y, s.popup);
}

namespace {

// In signed 32 bits, the product wrapping; the quotient truncates.
int32_t scale(int32_t pos, int32_t to, int32_t from) {
  // hit_width is 0 after a miss, giving 0 here rather than a division by zero.
  if (from == 0) return 0;
  // For example hit_x 25 in a mask 100 wide, scaled to 200, gives 50.
  const int32_t product = static_cast<int32_t>(static_cast<uint32_t>(pos) * static_cast<uint32_t>(to));
  // INT32_MIN / -1 cannot arise: hit sizes are positive.
  return product / from;
}

}  // namespace

int32_t SpotMap::GetPosH(int32_t w) const { return scale(hit_x, w, hit_width); }
int32_t SpotMap::GetPosV(int32_t h) const { return scale(hit_y, h, hit_height); }

Spot& SpotMap::FindByName(const std::string& name) {
  // The name is trimmed before matching and stored trimmed, so " a " and "A" find the same spot.
  const std::string key = trim(name);
  for (Spot& s : spots)
    if (equal_ascii_nocase(s.name, key)) return s;
  // A new spot is appended empty and not completed; the caller fills it.
  spots.emplace_back();
  spots.back().name = key;
  return spots.back();
}

Spot& SpotMap::FindById(int32_t id) {
  // Only the id is compared, so id 0 returns the first spot still unbound.
  for (Spot& s : spots)
    if (s.id == id) return s;
  spots.emplace_back();
  spots.back().id = id;
  return spots.back();
}
