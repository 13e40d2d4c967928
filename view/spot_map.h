// Spot maps: clickable regions built from the layers of one image, for the
// game's menus. Each spot has up to seven sprites, chosen by the first byte
// of a layer's name:
//   "=" normal   "-" disable   "?" popup   "&" label
//   "+" hover    "@" active    "*" mask (hit where its alpha byte is not 0)
// and the rest of the name, trimmed, names the spot. The map answers hit
// tests (the first spot in list order wins), remembers where inside the mask
// it was hit, and draws every spot in the sprite its state calls for.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/image.h"

class Spot {
public:
  // Shifts every sprite but the popup and the label; the centre stays.
  void Move(int dx, int dy);
  void SetVisible(bool on);
  // Enabling or activating also shows the spot.
  void SetEnable(bool on);
  void SetActive(bool on);
  // Hover, active and mask default to normal; the centre follows the mask.
  void Complete();

  int32_t id = 0;
  // Centre of the mask, for the scripts.
  int32_t x = 0;
  int32_t y = 0;
  bool is_visible = false;
  bool is_enable = false;
  bool is_active = false;
  std::string name;
  Sprite normal;
  Sprite disable;
  Sprite popup;
  Sprite label;
  Sprite hover;
  Sprite active;
  Sprite mask;
};

class SpotMap {
public:
  // Adds the layers' sprites to spots by name; new spots are completed, get
  // id 0 and start disabled. The composite picture is not used.
  void Load(const Frames& frames);
  void Unload();
  void Add(const Spot& spot);
  // Names compare with ASCII case folded and are not trimmed here.
  void RemoveByName(const std::string& name);
  void RemoveById(int32_t id);
  void Bind(const std::string& name, int32_t id);
  void VisibleAll(bool on);
  void EnableAll(bool on);
  void ActiveAll(bool on);
  void Visible(int32_t id, bool on);
  void Enable(int32_t id, bool on);
  void Active(int32_t id, bool on);
  // The id of the first hit spot, 0 for none.
  int32_t Check(int x, int y);
  void Draw(Image& target, int x, int y, bool popup);
  // The last hit point scaled from the mask's size to w (or h); 0 after a miss.
  int32_t GetPosH(int32_t w) const;
  int32_t GetPosV(int32_t h) const;
  // The first match, appended (empty, not completed) when there is none.
  // Valid until the spot list next changes.
  Spot& FindByName(const std::string& name);
  Spot& FindById(int32_t id);

  std::vector<Spot> spots;
  int32_t hit = 0;
  int32_t hit_x = 0;
  int32_t hit_width = 0;
  int32_t hit_y = 0;
  int32_t hit_height = 0;
  // Switches rather than buttons: no hover, labels or popups; active spots hit.
  bool switch_mode = false;
  // Drawn after the spots, beneath the popups.
  std::vector<Sprite> sprites;

private:
  bool Hovered(const Spot& spot) const;
  const Sprite* Face(const Spot& spot) const;
};
