// The demo's Squirrel side: settings, hooks, the story commands that the
// story scripts' text compiles to, the message window, menus and the title.
// Loaded once by script "start". Story commands defined through com are kept
// as serialised closures, which cannot hold free variables: each of them only
// calls a root function defined here.

// Test and tooling hooks, read from the environment (nothing in the engine).
// A game of its own can delete these lines: each name then takes its
// default just below, the game a player plays.
AUTO <- getenv("TAVI_DEMO_AUTO") == "1";      // play unattended from the title to the end
TRACE <- getenv("TAVI_DEMO_TRACE");           // file that receives one line per event
SHOTS <- getenv("TAVI_DEMO_SHOTS");           // folder for PNG screenshots at known points
SAVE_AT <- getenv("TAVI_DEMO_SAVE");          // hook name at which slot 1 is saved
LOAD_SLOT <- getenv("TAVI_DEMO_LOAD");        // slot loaded right after start-up
CHOICE <- getenv("TAVI_DEMO_CHOICE");         // the auto player's answer to the choice
BENCH <- getenv("TAVI_DEMO_BENCH") == "1";    // run the busiest scene flat out, then quit
SCENE <- getenv("TAVI_DEMO_SCENE");           // start in the story: "story", "park", "home" or "finale"

// The hooks' defaults, for the names deleted above.
foreach (name, value in { AUTO = false, TRACE = null, SHOTS = null, SAVE_AT = null, LOAD_SLOT = null,
                          CHOICE = null, BENCH = false, SCENE = null })
  if (!(name in getroottable())) getroottable().rawset(name, value);

function Trace(line) {
  if (TRACE == null) return;
  local f = file(TRACE, "ab");
  foreach (c in line + "\n") f.writen(c, 'c');
  f = null;   // dropping the last reference closes the file
}

// The trace line follows the file, so that a reader finds it whole.
function Shot(name) {
  if (SHOTS != null) {
    local s = Sprite();
    s.Screen();
    local f = file(SHOTS + "/" + name + ".png", "wb");
    s.SaveFile(f);
    f = null;
  }
  Trace("shot " + name);
}

// ---------------------------------------------------------------- settings
// Screen 2 is full screen in the desktop's own mode, letter-boxed: it works
// on any display, where an exact 1280x720 mode may not exist.
Config <- {
  NoActive = 0, Screen = 0, Small = 0, Movie = 1, Effect = 1, MuteBGM = 1,
  VolMAS = 100, VolBGM = 80, VolSE = 100, VolVO = 100, VolENV = 70, VolSYS = 100,
  TextSpeed = 1, AutoSpeed = 1,   // indexes into TEXT_SPEEDS and AUTO_SPEEDS
};

// Every sound is made near full scale, so the game's master level leaves
// headroom: at 40, music, a voice and the door at their peaks together stay
// under full scale, whenever auto mode's timing lets them meet. It is the
// game's mix, not a player's setting.
MIX_LEVEL <- 40;
TEXT_SPEEDS <- [40, 16, 4, 0];      // ms per character: slow, normal, fast, at once
AUTO_SPEEDS <- [2400, 1200, 500];   // ms after a page before auto mode goes on

// The presentation the player chose. Config's Screen and Small say what
// shows, which on a screen that does not hold that choice is another one
// for the run: stored, it would stay on the next, larger screen.
ScreenChoice <- { Screen = 0, Small = 0 };

function StoreConfig() {
  local stored = clone ::Config;
  stored.Screen = ScreenChoice.Screen;
  stored.Small = ScreenChoice.Small;
  WriteWhole(SavePath("config.sav"), function(f) : (stored) { return Save(f, stored); });
  Trace("config saved VolBGM=" + stored.VolBGM + " TextSpeed=" + stored.TextSpeed + " AutoSpeed=" + stored.AutoSpeed + " Screen=" + stored.Screen);
}

// The engine's call after the player's Alt+Return: full screen or not is
// their choice now.
function SaveConfig() {
  ScreenChoice.Screen = Config.Screen;
  StoreConfig();
}

// What the game offers for each setting (the settings menu's choices, the
// fixed levels anywhere from 0 to 100). A setting read back takes the
// nearest of them; one that is not a number keeps its default.
SETTING_CHOICES <- {
  NoActive = [0, 1], Screen = [0, 2], Small = [0, 1], Movie = [0, 1], Effect = [0, 1], MuteBGM = [0, 1],
  VolBGM = [0, 20, 40, 60, 80, 100], VolSYS = [0, 100], TextSpeed = [0, 1, 2, 3], AutoSpeed = [0, 1, 2],
};
function SettingRead(key, value) {
  if (typeof value != "integer" && typeof value != "float") return Config[key];
  if (key == "Screen" && value == 1) return 2;   // the exact mode of older settings often does not exist
  if (!(key in SETTING_CHOICES)) return value < 0 ? 0 : value > 100 ? 100 : value.tointeger();
  local best = null, distance = 0;
  foreach (choice in SETTING_CHOICES[key]) {
    local d = choice > value ? choice - value : value - choice;
    if (best == null || d < distance) { best = choice; distance = d; }
  }
  return best;
}

function LoadConfig() {
  local f;
  try { f = file(SavePath("config.sav"), "rb"); } catch (e) { return; }
  local t = null;
  try { t = Load(f); } catch (e) {}
  f = null;
  if (typeof t != "table") return;
  foreach (k, v in t) if (k in Config) Config[k] = SettingRead(k, v);
  ScreenChoice.Screen = Config.Screen;
  ScreenChoice.Small = Config.Small;
  Config.VolMAS = MIX_LEVEL;
  Trace("config loaded VolBGM=" + Config.VolBGM + " TextSpeed=" + Config.TextSpeed + " AutoSpeed=" + Config.AutoSpeed + " Screen=" + Config.Screen);
}

// UI texts (Japanese / English) and the credits come from text files.
UI <- {};
function Text(key) { return key in UI ? UI[key] : key; }

// ---------------------------------------------------------------- stage hooks
// "mika:smile" in a story script names the picture mika_smile.
function ImageHook(word) {
  local i = word.find(":");
  if (i == null) return word;
  return word.slice(0, i) + "_" + word.slice(i + 1);
}

function OnImageAssign(name) { Trace("assign " + name); }

// ---------------------------------------------------------------- drawing
SCR <- null;     // one Screen: every instance draws into the same screen image
FRAME <- null;   // the message window's frame
PANEL <- null;   // the menus' panel
AUTO_MARK <- null;   // shown in the window while auto mode is on
MORE_MARK <- null;   // shown in the window while it waits for the player

function Setup() {
  ::SCR = Screen();
  ::FRAME = Sprite("msgwin", "image/visual");
  ::PANEL = Sprite("menu_panel", "image/visual");
  foreach (k, v in ini("ui")) UI[k] <- v;
  LoadConfig();
  if (getenv("TAVI_DEMO_MOVIE") == "0") Config.Movie = 0;
  Config.VolMAS = MIX_LEVEL;
  // System sounds play at VolSYS, which the master level does not scale:
  // on, it is the game's mix, as the effects have it.
  if (Config.VolSYS != 0) Config.VolSYS = MIX_LEVEL;
  RestoreVolume();
  RestoreScreen();   // the window opens windowed; full screen is the player's setting
  TraceScreen();
  // The local cells the Squirrel side reads, declared here so that a story
  // of its own need not: what the saves call the place, and the tests' scene.
  // A name the story declared first keeps the story's cell.
  foreach (i, name in ["hooked", "place", "scene"]) if (!IsDeclared(name)) def("L" + (900 + i), name);
  ::AUTO_MARK = Edged(NewGlyph(-20, 0x90F0A8), "AUTO", 0x102018);
  // A small triangle pointing down, with a dark rim.
  ::MORE_MARK = Sprite(22, 12);
  MORE_MARK.alpha = true;
  for (local row = 0; row < 11; row++) MORE_MARK.FillRect(row, row, 22 - 2 * row, 1, 0xFF102018);
  for (local row = 0; row < 9; row++) MORE_MARK.FillRect(row + 2, row + 1, 18 - 2 * row, 1, 0xFFFFE08A);
  title(Text("caption"));
}

// A glyph builder with the demo's look.
function NewGlyph(size, colour) {
  local g = Glyph();
  g.Size = size;
  g.Color = colour;
  g.LineSpan = 8;
  return g;
}

// English lines read best in a proportional Latin face; the Japanese face
// would give them full-width punctuation. Menus mix both languages in one
// line: their Japanese takes the proportional Japanese face, their Latin the
// one Latin face of the whole game.
JAPANESE_FACE <- "IPAGothic";
MENU_FACE <- "IPAPGothic";
LATIN_FACE <- "DejaVu Sans";
function IsLatin(text) {
  foreach (c in text) if (c < 0 || c > 126) return false;
  return true;
}
function FaceFor(g, text, japanese = JAPANESE_FACE) { g.Face = IsLatin(text) ? LATIN_FACE : japanese; }

// A text cut into runs of one face each: ASCII, and the rest (a CP932 lead
// byte takes its trail byte along, which may look like ASCII).
function TextRuns(text) {
  local runs = [];
  local from = 0, i = 0, latin = null;
  while (i < text.len()) {
    local c = text[i] & 0xFF;
    local ascii = c < 0x80;
    if (latin != null && ascii != latin) { runs.append(text.slice(from, i)); from = i; }
    latin = ascii;
    i += (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC) ? 2 : 1;
  }
  if (from < text.len()) runs.append(text.slice(from));
  return runs;
}

// Lays a text out from the glyph's pen, each run in its own face; the edges
// of its characters go to edges when one is given.
function BuildText(g, text, japanese = JAPANESE_FACE, edges = null, edge = 0) {
  local out = [];
  foreach (run in TextRuns(text)) {
    FaceFor(g, run, japanese);
    foreach (s in g.Build(run)) out.append(s);
    if (edges != null) foreach (s in g.Build2(edge)) edges.append(s);
  }
  return out;
}

// The width of a text laid out on one line.
function TextWidth(g, text, japanese = JAPANESE_FACE) {
  g.Reset();
  BuildText(g, text, japanese);
  return g.PosX;
}

// What the screen shows now, to be drawn back over anything: opaque, since
// the window's translucent frame leaves the screen's alpha below 255.
function ScreenCopy() {
  local s = Sprite();
  s.Screen();
  s.alpha = false;
  return s;
}

// A text's sprites with a dark edge under them, edges first.
function Edged(g, text, edge) {
  FaceFor(g, text);
  local chars = g.Build(text);
  local out = g.Build2(edge);
  foreach (s in chars) out.append(s);
  return out;
}

// Draws a text into a sprite or the screen, each part in its own face;
// returns its width.
function PutText(g, target, text, x, y, edge = -1, japanese = JAPANESE_FACE) {
  local at = x;
  foreach (run in TextRuns(text)) {
    FaceFor(g, run, japanese);
    g.Put(target, run, at, y, edge);
    at += g.PosX;
  }
  return at - x;
}

// Lays lines out into one array of character sprites, line by line.
function BuildLines(g, lines) {
  local out = [];
  foreach (i, line in lines) {
    if (i > 0) g.Break();
    FaceFor(g, line);
    foreach (s in g.Build(line)) out.append(s);
  }
  return out;
}

// ---------------------------------------------------------------- message window
Msg <- {
  nobreak = false, nowait = false,   // set by "mode" around inline tags
  open = false,                      // a page is on screen and may be continued
  base = null, glyph = null, chars = [], edges = [], name = [], read = false,
  pages = 0, shown = 0,
  first = 0, lift = 0,   // a page longer than the window: its lines from first, lift pixels up
  more = false,          // the page waits for the player
  voice = null,          // the voice a tag of the open page started
};
TEXT_X <- 90;
TEXT_Y <- 540;
TEXT_HEIGHT <- 150;   // from the first line's top to the window's inner edge
// The backlog: the texts of the latest pages, oldest first.
Log <- [];
LOG_PAGES <- 30;
// The voice of the page a load brings back, for that page to play.
LoadedVoice <- null;

function MsgDraw(n) {
  Msg.shown = n;
  SCR.Draw(Msg.base, 0, 0);
  SCR.Draw(FRAME, 40, 480);
  foreach (s in Msg.name) SCR.Draw(s, 90, 496);
  local y = TEXT_Y - Msg.lift;
  for (local i = Msg.first; i < n && i < Msg.edges.len(); i++) SCR.Draw(Msg.edges[i], TEXT_X, y);
  for (local i = Msg.first; i < n; i++) SCR.Draw(Msg.chars[i], TEXT_X, y);
  if (InAuto()) foreach (s in AUTO_MARK) SCR.Draw(s, 1120, 496);
  if (Msg.more) SCR.Draw(MORE_MARK, 1194, 670);
  SCR.Update();
}

// Where the window's text breaks off: the first character of the first
// line, from the character first on, that would reach below the window
// (the page's length when all fits). A line starts where the pen goes back.
function MsgFits(first) {
  local chars = Msg.chars;
  if (first >= chars.len()) return first;
  local top = LineTop(first), line = first;
  for (local i = first; i < chars.len(); i++) {
    if (i > first && chars[i].x <= chars[i - 1].x) line = i;
    if (chars[i].y + chars[i].height - top > TEXT_HEIGHT) return line > first ? line : i;
  }
  return chars.len();
}

// The top of the line that starts at character i: its highest character.
function LineTop(i) {
  local chars = Msg.chars;
  local top = chars[i].y;
  for (local j = i + 1; j < chars.len() && chars[j].x > chars[j - 1].x; j++) if (chars[j].y < top) top = chars[j].y;
  return top;
}

// The page as it was, after a menu, the backlog or a hidden window.
function MsgRedraw() { MsgDraw(Msg.shown); }

function MsgNewPage() {
  Msg.base = Sprite();
  Msg.base.Base();      // the stage under the window
  Msg.read = IsReaded(ScriptName(), ScriptPage());
  Msg.glyph = NewGlyph(-26, Msg.read ? 0x8C8C9C : 0xFFFFFF);
  Msg.glyph.LineWidth = 1080;
  Msg.chars = [];
  Msg.edges = [];
  Msg.name = [];
  Msg.shown = 0;
  Msg.first = 0;
  Msg.lift = 0;
  Msg.open = true;
  Msg.pages++;
  Log.append({ name = "", lines = [] });
  if (Log.len() > LOG_PAGES) Log.remove(0);
  Trace("page " + ScriptName() + ":" + ScriptPage() + " read=" + (Msg.read ? 1 : 0));
  if (InSkip() && !Msg.read) CancelSkip();   // skipping stops at text not read yet
}

// The command for lines of story text. A text that runs in "nowait" mode
// (before an inline tag) leaves its page open for the text after the tag.
function ShowText(lines) {
  local continuing = Msg.open;
  if (!continuing) {
    MsgNewPage();
    if (LoadedVoice != null) PageVoice(LoadedVoice);
    ::LoadedVoice = null;
  }
  local g = Msg.glyph;
  local first = Msg.chars.len();
  local entry = Log.top();
  foreach (i, line in lines) {
    if (line.len() >= 2 && line.slice(0, 2) == "y") {
      Msg.name = BuildText(NewGlyph(-24, 0xFFE08A), line);
      entry.name = line;
      continue;
    }
    if (Msg.chars.len() > 0 && !(continuing && i == 0)) g.Break();
    foreach (s in BuildText(g, line, JAPANESE_FACE, Msg.edges, 0x202030)) Msg.chars.append(s);
    if (continuing && i == 0 && entry.lines.len() > 0) entry.lines[entry.lines.len() - 1] += line;
    else entry.lines.append(line);
  }
  if (!Reveal(first)) return;
  if (Msg.pages == 1 && !continuing) Shot("message");
  if (Msg.nowait) return;
  Trace("shown " + ScriptName() + ":" + ScriptPage());
  WaitClick();
}

// Characters appear at the player's text speed; a click, Space or the wheel
// shows the rest at once, a right-click opens the menu. Text that does not
// fit the window waits for the player, then goes on from the window's top.
function Reveal(from) {
  local t = Timer();
  local n = from;
  local end = MsgFits(Msg.first);
  while (n < Msg.chars.len()) {
    if (n >= end) {
      if (!WaitPlayer()) return false;
      Msg.first = end;
      Msg.lift = LineTop(end) - LineTop(0);
      end = MsgFits(end);
      from = n;
      t.Reset();
    }
    local per = TEXT_SPEEDS[Config.TextSpeed];
    if (InSkip() || InRestore() || per == 0) n = end;
    else n = from + 1 + t.Get() / per;
    if (n > end) n = end;
    MsgDraw(n);
    if (n == end && end < Msg.chars.len()) continue;
    if (!wait(16)) return false;
    local code = event();
    if (IsAdvance(code)) n = end;
    if (code == ID_CANCEL && SystemMenu()) { Msg.open = false; return false; }
  }
  MsgDraw(n);
  return true;
}

// The inputs that move the text on: a left click or Return, Space, the
// wheel turned towards the player.
function IsAdvance(code) { return code == ID_OK || code == ID_SPACE || code == ID_NEXT; }

// Waits for the player, or for the auto timer once the voice is done, with
// the mark that says the text goes on. False when the wait ended otherwise
// (the story replaced, the program closing).
function WaitPlayer() {
  local t = Timer();
  Msg.more = true;
  MsgRedraw();
  local go = false;
  while (true) {
    if (!wait(InAuto() || InSkip() ? 30 : -1)) break;
    local code = event();
    if (InRestore()) { Msg.open = false; break; }
    if (IsAdvance(code)) { if (InAuto()) SetAuto(false); go = true; break; }
    if (code == ID_CANCEL) {
      if (SystemMenu()) { Msg.open = false; break; }
      MsgRedraw();
      t.Reset();
    }
    if (code == ID_BACK) { Backlog(); t.Reset(); }
    if (code == ID_HIDE || code == ID_CENTER) HideWindow();
    if (code == ID_AUTO) SetAuto(true);
    if (code == ID_SKIP) SwitchSkip();
    if (InSkip()) { go = true; break; }
    local delay = AUTO_SPEEDS[Config.AutoSpeed] + 25 * (Msg.shown - Msg.first);
    if (InAuto() && t.Get() >= delay && !IsPlayVoice()) { go = true; break; }
  }
  Msg.more = false;
  if (go) MsgRedraw();
  return go;
}

function WaitClick() {
  if (!WaitPlayer()) return;
  MuteBGM();
  StopVoice();
  Msg.voice = null;
  Msg.open = false;
}

// Auto mode on or off, with its mark in the window.
function SetAuto(on) {
  if (on) SwitchAuto(); else CancelAuto();
  Trace("auto " + (on ? "on" : "off"));
  if (Msg.open) MsgRedraw();
}

// The stage alone until the player clicks or presses a key.
function HideWindow() {
  SCR.Draw(Msg.base, 0, 0);
  SCR.Update();
  Trace("hide on");
  while (wait(-1)) {
    local code = event();
    if (code != 0 && code != ID_DRAG) break;
  }
  Trace("hide off");
  MsgRedraw();
}

// A page of the backlog laid out from its top, its lines wrapped to the
// width the backlog shows: { chars, edges, height }.
function LogPage(page, colour) {
  local out = { chars = [], edges = [], height = 0 };
  if (page.name != "") {
    foreach (s in BuildText(NewGlyph(-20, 0xFFE08A), page.name)) { s.x = s.x - 20; out.chars.append(s); }
    out.height = 30;
  }
  local g = NewGlyph(-22, colour);
  g.LineWidth = 1080;
  g.PosY = out.height;
  foreach (i, line in page.lines) {
    if (i > 0) g.Break();
    foreach (s in BuildText(g, line, JAPANESE_FACE, out.edges, 0x101018)) out.chars.append(s);
  }
  if (page.lines.len() > 0) g.Break();
  out.height = g.PosY;
  return out;
}

// The latest pages over a dark veil. The wheel and the arrow keys scroll;
// scrolling past the newest page, a click or Escape goes back to the page.
function Backlog() {
  if (Log.len() == 0) return;
  local under = ScreenCopy();
  local veil = Sprite(1280, 720);
  veil.FillRect(0, 0, 1280, 720, 0xD0080A18);
  local last = Log.len() - 1;   // the newest page shown, at the bottom
  local laid = array(Log.len(), null);
  local shot = false;
  Trace("backlog open " + Log.len());
  while (true) {
    SCR.Draw(under, 0, 0);
    SCR.Draw(veil, 0, 0);
    local head = NewGlyph(-22, 0xFFE08A);
    PutText(head, SCR, Text("backlog") + "  " + (last + 1) + " / " + Log.len(), 60, 24, -1, MENU_FACE);
    local y = 660;
    for (local p = last; p >= 0 && y > 90; p--) {
      if (laid[p] == null) laid[p] = LogPage(Log[p], p == Log.len() - 1 ? 0xFFFFFF : 0xC8CCDC);
      local page = laid[p];
      y -= page.height + 20;
      if (y < 70) break;
      foreach (s in page.edges) SCR.Draw(s, 100, y);
      foreach (s in page.chars) SCR.Draw(s, 100, y);
    }
    SCR.Update();
    if (!shot) { Shot("backlog"); shot = true; }
    if (!wait(AUTO ? 1500 : -1)) return;
    local code = event();
    if (AUTO) break;   // the auto player only looks
    if (code == ID_BACK || code == ID_UP) { if (last > 0) last--; Trace("backlog page " + last); }
    else if (code == ID_NEXT || code == ID_DOWN) { if (++last >= Log.len()) break; Trace("backlog page " + last); }
    else if (code == ID_OK || code == ID_CANCEL || code == ID_SPACE) break;
  }
  Trace("backlog close");
  SCR.Draw(under, 0, 0);
  SCR.Update();
}

function Mode(words) {
  Msg.nobreak = false;
  Msg.nowait = false;
  foreach (w in words) {
    if (w == "nobreak") Msg.nobreak = true;
    if (w == "nowait") Msg.nowait = true;
  }
}

// Inline tags: [voice NAME] plays a voice, [se NAME] an effect.
function Macro(words) {
  if (words.len() < 2) return;
  Trace("macro " + words[0] + " " + words[1]);
  if (words[0] == "voice") PageVoice(words[1]);
  if (words[0] == "se") PlaySound(words[1]);
}

// A voice of the open page. A save made on the page keeps its name: a load
// shows the page's text again without running its tags, so the loaded page
// plays it itself.
function PageVoice(name) {
  PlayVoice(name);
  MuteBGM();
  Msg.voice = name;
  Trace("voice " + name + (IsPlayVoice() ? " playing" : " silent"));
}

// Closes the window before a scene change.
function MsgClose() {
  Msg.open = false;
  FadeVoice();
  Msg.voice = null;
}

// ---------------------------------------------------------------- menus
// A panel with one spot per item over what the screen shows now. Items are
// texts, or tables { text, thumb } with a picture beside the text. Returns
// the 1-based item chosen, or 0 when cancelled. The auto player takes item
// auto.
function ItemText(item) { return typeof item == "table" ? item.text : item; }

function MenuItem(item, w, h, g) {
  local text = ItemText(item);
  local sub = typeof item == "table" && "sub" in item ? item.sub : null;
  local normal = Sprite(w, h);
  normal.FillRect(0, 0, w, h, 0xE0182440);
  normal.FillRect(0, h - 2, w, 2, 0xFF46587E);
  local hover = Sprite(w, h);
  hover.FillRect(0, 0, w, h, 0xFFF0D878);
  local x = 20;
  if (typeof item == "table" && item.thumb != null) {
    local thumb = Sprite(96, 54);
    thumb.Reduction(item.thumb);
    normal.Blt(thumb, 6, (h - 54) / 2);
    hover.Blt(thumb, 6, (h - 54) / 2);
    x = 116;
  }
  // A second line, a size smaller, under the first: a slot's scene, whose
  // title would not fit beside the date.
  local lines = sub == null ? [[g, text, (h - 28) / 2]] : [[g, text, h / 2 - 28], [NewGlyph(-20, 0xFFFFFF), sub, h / 2 + 2]];
  foreach (line in lines) {
    PutText(line[0], normal, line[1], x, line[2], 0x000000, MENU_FACE);
    line[0].Color = 0x141C30;
    PutText(line[0], hover, line[1], x, line[2], -1, MENU_FACE);
    line[0].Color = 0xFFFFFF;
  }
  return [normal, hover];
}

// One lit item per menu, shared by the pointer and the keys: the pointer
// lights the item it moves onto (nothing once it leaves them), Up and Down
// move the light along the items, Left and Right across columns of rows
// items. Return chooses the lit item, a click the item under the pointer,
// wherever the keys left the light.
class MenuCursor {
  name = "";
  count = 0;
  rows = 0;
  lit = 0;
  pointer = 0;   // the item under the pointer at the last input
  constructor(name, count, rows) {
    this.name = name;
    this.count = count;
    this.rows = rows;
  }
  // The item this input chooses, 0 for none; hit is the item under the
  // pointer, mouse whether the input came from the mouse.
  function Input(code, hit, mouse) {
    if (hit != pointer) {
      pointer = hit;
      lit = hit;
    }
    if (code == ID_DOWN) Step(1, true);
    else if (code == ID_UP) Step(-1, true);
    else if (code == ID_RIGHT && rows < count) Step(rows, false);
    else if (code == ID_LEFT && rows < count) Step(-rows, false);
    if (code == ID_OK) return mouse ? hit : lit;
    return 0;
  }
  function Step(by, wrap) {
    local to = lit == 0 ? (by > 0 ? 1 : count) : lit + by;
    if (wrap) to = (to - 1 + count) % count + 1;
    if (to >= 1 && to <= count) lit = to;
    ::Trace("lit " + name + " " + lit);
  }
  // The spots with the lit item alone in its hover look: hovers[i] is the
  // look of item i + 1.
  function Draw(map, hovers) {
    map.Check(0x40000000, 0x40000000);   // a miss: the pointer's item is not lit by the map
    map.Draw(::SCR);
    if (lit > 0) ::SCR.Draw(hovers[lit - 1], 0, 0);
  }
}

// The spots of a menu's items and their lit looks: { map, hovers, rows }.
function MenuLayout(items) {
  local map = Spots();
  // Up to six items in one column, more in two when their labels fit them
  // whole; slot items are taller.
  local thumbs = typeof items[0] == "table";
  local g = NewGlyph(-22, 0xFFFFFF);
  local columns = 1;
  if (items.len() > 6) {
    columns = 2;
    foreach (item in items) if (40 + TextWidth(g, ItemText(item), MENU_FACE) > 370) columns = 1;
  }
  if (columns == 1) g.Size = -24;
  local rows = (items.len() + columns - 1) / columns;
  local w = columns == 2 ? 370 : 680;
  local h = thumbs ? 64 : 50;
  local step = h + (thumbs ? 10 : 12);
  local top = 190 + (6 - rows) * step / 4;
  local hovers = [];
  foreach (i, item in items) {
    local looks = MenuItem(item, w, h, g);
    hovers.append(looks[1]);
    local x = columns == 2 ? 255 + (i / rows) * 400 : 300;
    local y = top + (i % rows) * step;
    looks[0].x = x; looks[0].y = y;
    looks[1].x = x; looks[1].y = y;
    local spot = Spot();
    spot.name = "item" + i;
    spot.normal = looks[0];
    spot.hover = looks[1];
    spot.id = i + 1;
    spot.is_enable = true;
    map.Add(spot);
    Trace("item " + (i + 1) + " " + (x + w / 2) + " " + (y + h / 2));
  }
  return { map = map, hovers = hovers, rows = rows };
}

// A menu that stays open (the settings) passes change: called with the item
// chosen, it returns { items, auto } to show in its place, or null to close;
// called with 0 after Alt+Return switched the screen, the items as they are
// now. lit is the item lit at the start when the pointer is on none.
function Menu(key, items, auto, change = null, lit = 0) {
  local heading = Text(key);
  local under = ScreenCopy();
  Trace("menu open " + key);
  local layout = MenuLayout(items);
  local head = BuildText(NewGlyph(-30, 0xFFE08A), heading, MENU_FACE);
  local cursor = MenuCursor(key, items.len(), layout.rows);
  local draw = function(under, head, layout, cursor) {
    ::SCR.Draw(under, 0, 0);
    ::SCR.Draw(::PANEL, 240, 110);
    foreach (s in head) ::SCR.Draw(s, 280, 134);
    cursor.Draw(layout.map, layout.hovers);
  };
  // Open with a hand-driven crossfade from the game to the menu; what the
  // player does meanwhile is for the menu.
  cursor.Input(0, layout.map.Check(), false);
  if (cursor.lit == 0) cursor.lit = lit;
  TransBegin();
  draw(under, head, layout, cursor);
  local early = [];
  if (!FadeIn(250, early)) return 0;
  Trace("menu ready " + key);
  local chosen = 0;
  local t = Timer();
  while (true) {
    draw(under, head, layout, cursor);
    SCR.Update();
    local input = null;
    if (early.len() > 0) input = early.remove(0);
    else if (!wait(AUTO ? 30 : -1)) return 0;
    else input = { code = event(), mouse = IsMouseInput(), repeat = IsRepeatInput() };
    // A held Return's repeats choose nothing: the key that opened a question
    // (yes lit) must not answer it; only a fresh press does.
    if (input.code == ID_OK && input.repeat) { Trace("menu repeat " + key); continue; }
    // Hit-test after the wait: a move and a click that came together count
    // where the click is, not where the pointer was.
    chosen = cursor.Input(input.code, layout.map.Check(), input.mouse);
    if (input.code == ID_CANCEL) break;
    if (input.code == ID_SCREEN && change != null) {
      local now = change(0);
      if (now != null) layout = MenuLayout(now.items);
      Trace("menu screen " + key);
      TraceScreen();
      continue;
    }
    if (AUTO && auto > 0 && t.Get() > 700) chosen = auto;
    if (chosen == 0) continue;
    local next = change == null ? null : change(chosen);
    if (next == null) break;
    // Changed in place: the panel stays, its items show the change.
    sound("select");
    Trace("menu " + key + " -> " + chosen);
    layout = MenuLayout(next.items);
    auto = next.auto;
    t.Reset();
    Trace("menu ready " + key);
  }
  if (chosen > 0) { sound("select"); Sleep(20); }
  SCR.Draw(under, 0, 0);
  SCR.Update();
  Trace("menu " + key + " -> " + chosen);
  return chosen;
}

// A yes/no question; true for yes. Asked after a key (by_keys, else when
// the last input was not the mouse's), it comes with an item lit, "yes"
// unless another is given, so that Return answers it at once.
function Confirm(key, by_keys = null, lit = 1) {
  if (by_keys == null) by_keys = !IsMouseInput();
  return Menu(key, [Text("yes"), Text("no")], 1, null, by_keys ? lit : 0) == 1;
}

// A short notice at the top of the screen, then the screen as it was.
function Notice(key) {
  local under = ScreenCopy();
  local text = Text(key);
  local g = NewGlyph(-24, 0xFFFFFF);
  local w = 48 + TextWidth(g, text, MENU_FACE);
  if (w < 560) w = 560;
  local box = Sprite(w, 56);
  box.FillRect(0, 0, w, 56, 0xF0203050);
  box.FillRect(0, 52, w, 4, 0xFFF0D878);
  PutText(g, box, text, 24, 14, -1, MENU_FACE);
  SCR.Draw(under, 0, 0);
  SCR.Draw(box, 640 - w / 2, 28);
  SCR.Update();
  Shot("notice_" + key);
  Trace("notice " + key);
  local t = Timer();
  while (t.Get() < 1200) if (!wait(30)) return;
  SCR.Draw(under, 0, 0);
  SCR.Update();
  Trace("notice gone " + key);
}

// The menu of the message window. True when the story was replaced.
Under <- null;   // the game's picture when the menu opened: the saves' thumbnail
function SystemMenu() {
  CancelAuto();
  CancelSkip();
  ::Under = ScreenCopy();
  local replaced = SystemMenuItems();
  ::Under = null;
  return replaced;
}

function SystemMenuItems() {
  local items = ["save", "load", "qsave", "qload", "backlog", "auto", "hide", "config", "totitle", "quit", "back"];
  local texts = [];
  foreach (k in items) texts.append(Text(k));
  local n = Menu("menu", texts, 0);
  local key = n > 0 ? items[n - 1] : "back";
  switch (key) {
    case "save": SaveMenu(); break;
    case "load": if (LoadMenu()) return true; break;
    case "qsave": Notice(SaveSlot("quick") ? "saved" : "savefailed"); break;
    case "qload": if (LoadSlot("quick")) return true; break;
    case "backlog": Backlog(); break;
    case "auto": SetAuto(true); break;
    case "hide": HideWindow(); break;
    case "config": ConfigMenu(); break;
    case "totitle":
      if (Confirm("confirm_title")) { ResetGame(); return true; }
      break;
    case "quit":
      if (Confirm("confirm_quit")) { QuitGame(); return true; }
      break;
  }
  return false;
}

// ---------------------------------------------------------------- saves
function SlotPath(n) { return SavePath(typeof n == "string" ? n + ".sav" : "slot" + n + ".sav"); }

function Now() {
  local d = date();
  return format("%04d-%02d-%02d %02d:%02d", d.year, d.month + 1, d.day, d.hour, d.min);
}

// Writes a file whole: write(f) fills it under a temporary name, which is
// then renamed over the old file, so a kill in the middle leaves the old one
// whole. False when anything failed; the temporary file is gone then. The
// engine logs a file that failed, with why.
function WriteWhole(path, write) {
  local temp = path + ".new";
  local ok = false, made = false;
  try {
    local f = file(temp, "wb");
    made = true;
    ok = write(f);
    // What the file still buffers fails here, not unseen at the close: past
    // a file-size limit or on a full disk the old file stays.
    if (ok && f.flush() != 1) throw "io error";
    f = null;   // closed before the rename
    if (ok) rename(temp, path);
  } catch (e) {
    Trace("write failed " + path + ": " + e);
    ok = false;
  }
  // Only what this call made: whatever held the name when it failed to
  // open is not the game's to remove.
  if (!ok && made) try { remove(temp); } catch (e) {}
  return ok;
}

// A save file: a header table, a thumbnail PNG, at an open choice the
// screen under it (PNG), then the engine's state.
function SaveTo(path) {
  local thumb = Sprite(320, 180);
  local shot = Under;
  if (shot == null) shot = ScreenCopy();
  thumb.Reduction(shot);
  // The backlog goes with the save, without the open page: a load shows that
  // page again, and plays the voice it had.
  local log = Msg.open ? Log.slice(0, Log.len() - 1) : Log;
  local head = { scene = ScriptName(), place = var.place, when = Now(), log = log,
                 voice = Msg.open ? Msg.voice : null, under = ChoiceUnder != null };
  local under = ChoiceUnder;
  return WriteWhole(path, function(f) : (thumb, head, under) {
    if (!Save(f, head)) return false;
    thumb.SaveFile(f);
    if (under != null) under.SaveFile(f);
    return SaveState(f);
  });
}

// A kill during SaveTo leaves its temporary file behind; the game removes
// such leftovers of its own as it starts.
function RemoveSaveLeftovers() {
  foreach (name in EnumFiles(SavePath(""), "*.sav.new")) try { remove(SavePath(name)); } catch (e) {}
}
RemoveSaveLeftovers();

function SaveSlot(n) {
  Trace("saving " + n);
  local ok = SaveTo(SlotPath(n));
  Trace("saved " + n + " " + ok);
  return ok;
}

function SlotHeader(n) {
  local f;
  try { f = file(SlotPath(n), "rb"); } catch (e) { return null; }
  try {
    local head = Load(f);
    local thumb = Sprite();
    thumb.LoadFile(f);
    if (typeof head == "table" && "when" in head) return { head = head, thumb = thumb };
  } catch (e) {}
  return { head = { when = "?", scene = Text("damaged") }, thumb = null };
}

// Loads a slot; an empty slot or one that does not load is reported and the
// game stays as it was.
function LoadSlot(n) {
  local f;
  try { f = file(SlotPath(n), "rb"); } catch (e) {
    Trace("loaded " + n + " empty");
    Notice(n == "quick" ? "noquick" : "noslot");
    return false;
  }
  local ok = false;
  local head = null;
  local under = null;
  try {
    head = Load(f);
    local thumb = Sprite();
    thumb.LoadFile(f);
    if (typeof head == "table" && "under" in head && head.under == true) {
      under = Sprite();
      under.LoadFile(f);
      under.alpha = false;
    }
    ok = LoadState(f);
  } catch (e) {}
  f = null;
  Trace("loaded " + n + " " + ok);
  if (!ok) { Notice("loadfailed"); return false; }
  // The story comes back at its choice, which shows over the screen as it
  // finds it: the screen as it was saved, not the black of the load.
  if (under != null) {
    SCR.Draw(under, 0, 0);
    SCR.Update();
  }
  ::LoadedVoice = typeof head == "table" && "voice" in head && typeof head.voice == "string" ? head.voice : null;
  RestoreLog(head);
  Msg.open = false;   // the loaded story starts a page of its own
  // The modes are not part of a save: they are off after a load.
  CancelSkip();
  if (AUTO) SwitchAuto(); else CancelAuto();
  return true;
}

// The backlog as the save has it; the pages read since are not its story.
function RestoreLog(head) {
  Log.resize(0);
  if (typeof head != "table" || !("log" in head) || typeof head.log != "array") return;
  foreach (page in head.log)
    if (typeof page == "table" && "name" in page && "lines" in page && typeof page.lines == "array") Log.append(page);
  while (Log.len() > LOG_PAGES) Log.remove(0);
}

// The scene a save was made in, by its title; saves of older builds name
// the script.
function SceneTitle(head) {
  if (!("scene" in head)) return "?";
  local key = "scene_" + head.scene + ("place" in head && head.scene == "story" ? head.place : "");
  return key in UI ? UI[key] : head.scene;
}

function SlotItems() {
  local items = [];
  for (local n = 1; n <= 3; n++) {
    local s = SlotHeader(n);
    local label = n + "   ";
    if (s == null) items.append({ text = label + Text("empty"), thumb = null });
    else items.append({ text = label + s.head.when, sub = SceneTitle(s.head), thumb = s.thumb });
    Trace("slot " + n + " " + items.top().text + ("sub" in items.top() ? "   " + items.top().sub : ""));
  }
  return items;
}

function SaveMenu() {
  local files = EnumFiles(SavePath(""), "slot*.sav");
  Trace("save files " + files.len());
  local items = SlotItems();
  items.append({ text = Text("export"), thumb = null });
  items.append({ text = Text("back"), thumb = null });   // a way out with the left button alone
  local n = Menu("save", items, 0);
  if (n == 4) ExportSave();
  else if (n > 0 && n <= 3 && (SlotHeader(n) == null || Confirm("confirm_overwrite"))) Notice(SaveSlot(n) ? "saved" : "savefailed");
}

function LoadMenu() {
  local items = SlotItems();
  items.append({ text = Text("back"), thumb = null });
  local n = Menu("load", items, 0);
  return n > 0 && n <= 3 && LoadSlot(n);
}

// Saves the game to a file the player picks (a dialog; "" when cancelled).
function ExportSave() {
  local picked = SaveDialog(Text("export"), "tavi-demo.sav");
  local path = ExportName(picked);
  Trace("export '" + path + "'");
  if (path == "") return false;
  // The dialog asked before writing over the name it gave, not over this
  // one. The player was typing into the dialog, whatever chose Export: the
  // question comes with "no" lit, as the dialog's own.
  if (path != picked && FileExists(path) && !Confirm("confirm_overwrite", true, 2)) return false;
  local ok = SaveTo(path);
  Trace("exported " + ok);
  Notice(ok ? "saved" : "savefailed");
  return ok;
}

// The dialog lights the proposed name up to its ".sav": a name typed there
// with a ".sav" of its own comes back as "name.sav.sav".
function ExportName(path) {
  local n = path.len();
  return n > 8 && path.slice(n - 8).tolower() == ".sav.sav" ? path.slice(0, n - 4) : path;
}

function FileExists(path) {
  try { file(path, "rb"); return true; } catch (e) { return false; }
}

// ---------------------------------------------------------------- config
function OnOff(v) { return v != 0 ? Text("on") : Text("off"); }

// The settings' name of what the screen shows.
function ScreenLabel() { return Config.Screen != 0 ? "fullscreen" : Config.Small != 0 ? "smallwindow" : "window"; }
function TraceScreen() { Trace("screen " + Config.Screen + " small " + Config.Small + " label " + ScreenLabel()); }

// The auto player's visit: the music once, then the text at once and the
// shortest auto-mode wait, as a player in a hurry sets them; then back.
function AutoConfigItem(first, back) {
  if (!AUTO) return 0;
  if (first) return 1;
  if (Config.TextSpeed != TEXT_SPEEDS.len() - 1) return 5;
  if (Config.AutoSpeed != AUTO_SPEEDS.len() - 1) return 6;
  return back;
}

function ConfigItems() {
  local speeds = ["slow", "normal", "fast", "instant"];
  return [
    Text("music") + ": " + (Config.VolBGM > 0 ? Config.VolBGM : Text("off")),
    Text("screen") + ": " + Text(ScreenLabel()),
    Text("effects") + ": " + OnOff(Config.Effect),
    Text("sysvoice") + ": " + OnOff(Config.VolSYS),
    Text("textspeed") + ": " + Text(speeds[Config.TextSpeed]),
    Text("autospeed") + ": " + Text(speeds[Config.AutoSpeed]),
    Text("back"),
  ];
}

// The settings change in place, the menu open; saved when it closes.
function ConfigMenu() {
  local items = ConfigItems();
  Menu("config", items, AutoConfigItem(true, items.len()),
       function(n) { return n == 0 ? { items = ::ConfigItems(), auto = 0 } : ::ConfigChange(n); });
  StoreConfig();
}

// Item n of the settings chosen: the items that show the change, or null
// for Back.
function ConfigChange(n) {
  if (n == 1) {
    Config.VolBGM = Config.VolBGM >= 100 ? 0 : Config.VolBGM + 20;   // after the loudest, off
    VolumeMusic(Config.VolBGM * MIX_LEVEL / 100);
    if (!IsPlayMusic()) PlayMusic("bgm_title", true, Config.VolBGM * MIX_LEVEL / 100);
  } else if (n == 2) {
    // The window, full screen, the small window, and round again, from what
    // shows. The engine shows only what the screen holds (where the window
    // does not fit, the round is full screen and the small window) and
    // says what shows in Config; the choice is what is stored.
    if (Config.Screen != 0) { Config.Screen = 0; Config.Small = 1; }
    else if (Config.Small != 0) Config.Small = 0;
    else Config.Screen = 2;
    ScreenChoice.Screen = Config.Screen;
    ScreenChoice.Small = Config.Small;
    RestoreScreen();
    TraceScreen();
  } else if (n == 3) {
    Config.Effect = Config.Effect ? 0 : 1;
  } else if (n == 4) {
    Config.VolSYS = Config.VolSYS ? 0 : MIX_LEVEL;
    if (Config.VolSYS == 0) MuteSystemSound();
  } else if (n == 5) {
    Config.TextSpeed = (Config.TextSpeed + 1) % TEXT_SPEEDS.len();
  } else if (n == 6) {
    Config.AutoSpeed = (Config.AutoSpeed + 1) % AUTO_SPEEDS.len();
  } else {
    return null;
  }
  RestoreVolume();
  local items = ConfigItems();
  return { items = items, auto = AutoConfigItem(false, items.len()) };
}

// ---------------------------------------------------------------- title
// A hand-driven crossfade: what is drawn after TransBegin() comes in over
// what the screen showed. False when the game is quitting. The player's
// inputs meanwhile go to inputs, when given, as { code, mouse }.
function FadeIn(ms, inputs = null) {
  TransEnd();
  TransSet(ms);
  local t = Timer();
  while (t.Get() < ms) {
    RenderTrans();
    SCR.Update();
    if (!wait(10)) return false;
    local code = event();
    if (inputs != null && code != 0 && code != ID_DRAG) inputs.append({ code = code, mouse = IsMouseInput(), repeat = IsRepeatInput() });
  }
  return true;
}

TitleVisits <- 0;
Ended <- false;   // the story has reached its end in this run

// Returns 1 to start the story, 4 to quit; loading and the settings are
// handled here.
function TitleMenu() {
  TitleVisits++;
  Msg.open = false;
  // The story has ended or been left: its modes, backlog and sound end with it.
  CancelAuto();
  CancelSkip();
  Log.resize(0);
  StopAllSound();
  if (AUTO && Ended) return 4;   // the auto player's clean end
  // Music does not start while the reset that brought us here is pending.
  if (!wait(0)) return 0;
  PlayMusic("bgm_title", true, Config.VolBGM * MIX_LEVEL / 100);
  local back = Sprite();
  back.Base();
  local layers = Images("title_menu");   // the buttons' layers: "=start", "+start", ...
  local map = Spots(layers);
  map.Bind("start", 1);
  map.Bind("load", 2);
  map.Bind("config", 3);
  map.Bind("quit", 4);
  foreach (id in [1, 2, 3, 4]) {
    local s = map[id];
    Trace("spot " + s.name + " " + s.x + " " + s.y);
  }
  local logo = NewGlyph(-48, 0xFFFFFF).Build(Text("gametitle"));
  local sub = NewGlyph(-20, 0xE0E8FF);
  sub.Face = LATIN_FACE;
  sub = sub.Build(Text("subtitle"));
  local shot = false;
  local t = Timer();
  local plan = [3, 1];   // the auto player's tour: settings, then the story
  local cursor = MenuCursor("title", 4, 4);
  local pressed = 0;   // the button the left button went down on, until it is let go
  local hovers = [];
  foreach (id in [1, 2, 3, 4]) hovers.append(map[id].hover);
  local draw = function(back, logo, sub, map, cursor, hovers) {
    ::SCR.Draw(back, 0, 0);
    foreach (s in logo) ::SCR.Draw(s, 70, 330);
    foreach (s in sub) ::SCR.Draw(s, 74, 400);
    cursor.Draw(map, hovers);
  };
  cursor.Input(0, map.Check(), false);
  // The buttons come with the background: quick straight after launch,
  // slower back from the story.
  TransBegin();
  draw(back, logo, sub, map, cursor, hovers);
  if (!FadeIn(TitleVisits == 1 ? 250 : 1000)) return 0;
  while (true) {
    draw(back, logo, sub, map, cursor, hovers);
    SCR.Update();
    if (!shot) { Shot("title"); shot = true; }
    if (!wait(AUTO ? 30 : -1)) return 0;
    local code = event();
    local hit = map.Check();
    if (InRestore()) return 0;
    local mouse = IsMouseInput();
    local choice = cursor.Input(code, hit, mouse);
    // A button acts when the left button is let go over the one it went
    // down on. The engine tells the press (ID_OK) and the moves with the
    // button held (ID_DRAG); the release has no code: a wake without one
    // while IsMouseDown() is still true (a key's release) is not it.
    if (pressed != 0 && code == 0 && IsMouseDown()) { Trace("title held " + pressed); continue; }
    if (pressed != 0 && code != ID_DRAG) {
      if (code == 0) {
        Trace("title released " + pressed + " over " + hit);
        choice = hit == pressed ? pressed : 0;
        mouse = true;
      }
      pressed = 0;
    } else if (code == ID_OK && mouse && choice != 0) {
      pressed = choice;
      choice = 0;
      Trace("title pressed " + pressed);
    }
    if (AUTO && t.Get() > 1500 && plan.len() > 0) { choice = plan[0]; plan.remove(0); t.Reset(); }
    if (choice == 0) continue;
    Trace("title -> " + choice);
    sound("click");   // a system sound: off with the others
    if (choice == 1) return choice;
    if (choice == 4 && Confirm("confirm_quit", !mouse)) return choice;
    if (choice == 2 && LoadMenu()) return 0;
    if (choice == 3) ConfigMenu();
  }
}

// ---------------------------------------------------------------- story helpers
// Where TAVI_DEMO_SCENE starts the story, once per run: the cell "scene"
// names the label the story's start jumps to (0: none).
SceneTaken <- false;
function StartScene() {
  local scenes = { story = 0, park = 1, home = 2, finale = 3 };
  var.scene = 0;
  if (SCENE == null || SceneTaken || !(SCENE in scenes)) return;
  ::SceneTaken = true;
  var.route = SCENE == "home" ? 2 : 1;
  var.scene = scenes[SCENE];
}

// What the open choice shows over: a save made at the choice keeps it.
ChoiceUnder <- null;

// A numbered choice over the message window; items are "Japanese / English".
// A right-click or Escape is no answer: it opens the game menu (to save
// before choosing), and then the same question comes back.
function Choice(items) {
  MsgClose();
  local auto = CHOICE != null ? str2num(CHOICE) : 1;
  ::ChoiceUnder = ScreenCopy();
  local n = 0;
  while (true) {
    n = Menu("choose", items, auto);
    if (n > 0) { Trace("choice " + n); break; }
    if (InRestore() || SystemMenu()) break;   // the story was replaced: no answer stored
  }
  ::ChoiceUnder = null;
  return n;
}

// Named points in the story for the tests: save there, trace the state, at
// the scenes below a screenshot of the composed stage, and at the end the
// auto player looks at the backlog.
STAGE_SHOTS <- { after_park = 1, home = 1, flashback = 1 };
function Hook(name) {
  var.hooked = var.hooked + 1;
  if (TRACE != null) Trace("hook " + name + " route=" + var.route + " music=" + (IsPlayMusic() ? 1 : 0) + " plays=" + var.plays);
  if (SAVE_AT == name) SaveSlot(1);
  if (AUTO && name == "end") Backlog();
  if (!(name in STAGE_SHOTS)) return;
  local stage = Sprite();
  stage.Base();
  SCR.Draw(stage, 0, 0);
  SCR.Update();
  Shot(name);
}

// The flashback tint, set from Squirrel: warm add, a little blue taken away.
function Flashback(on) {
  if (on) AssignFilter(0x201008, 0x000010); else AssignFilter(0, 0);
}

// The event picture shown full screen for a moment, then the stage cleared.
function ShowEventPicture() {
  AssignImage("cg_sky");
  local s = Screen();
  while (s.Render()) if (!wait(10)) return;
  s.Commit();
  SCR.Update();
  local t = Timer();
  while (t.Get() < 1500) { if (!wait(30)) return; if (event() == ID_OK) break; }
  ClearImage();
}

function Credits() {
  ::Ended = true;
  local rows = data("credits");
  local g = NewGlyph(-26, 0xFFFFFF);
  SCR.Fill(0xFF000000);
  foreach (i, row in rows) {
    local y = 200 + i * 56;
    foreach (j, field in row) PutText(g, SCR, field, 200 + j * 420, y, -1, MENU_FACE);
  }
  SCR.Update();
  Shot("credits");
  // They end after a while, or at any key or button.
  local t = Timer();
  local by = "time";
  while (t.Get() < (AUTO ? 2500 : 6000)) {
    if (!wait(30)) return;
    local code = event();
    if (code != 0 && code != ID_DRAG) { by = "input"; break; }
  }
  Trace("credits end " + by);
  TransBegin();
  SCR.Fill(0xFF000000);
  FadeIn(400);
}

// The busiest scene, for the benchmark: a soft circle wipe between the room
// (with both actors) and the street runs back and forth while the message
// window reveals its text, one frame after another with no pause.
function BenchScene() {
  local room = Sprite();
  room.Base();
  local street = Sprite("bg_street", "image/back");
  local g = NewGlyph(-26, 0xFFFFFF);
  g.LineWidth = 1080;
  local chars = BuildLines(g, ["u‘JˆÚ‚µ‚È‚ª‚ç•¶Žš‚ðˆê•¶Žš‚¸‚ÂŒ©‚¹‚éê–Ê‚Å‚·Bv",
                               "A wipe runs while the window reveals its text, frame after frame."]);
  Trace("bench start");
  local t = Timer();
  local frames = 0;
  local pictures = [room, street];
  while (t.Get() < 5000) {
    SCR.Draw(pictures[0], 0, 0);
    TransBegin();
    SCR.Draw(pictures[1], 0, 0);
    TransEnd();
    TransSet(1000, "wipe_circle", "fade");
    local cycle = Timer();
    while (cycle.Get() < 1000) {
      RenderTrans();
      SCR.Draw(FRAME, 40, 480);
      for (local i = 0; i < frames % (chars.len() + 1); i++) SCR.Draw(chars[i], 90, 540);
      SCR.Update();
      frames++;
      if (!wait(0)) return;
    }
    pictures.reverse();
  }
  Trace("bench frames=" + frames + " ms=" + t.Get());
}

// ---------------------------------------------------------------- story commands
com[""] = function(args) { ::ShowText(args); };
com.mode = function(args) { ::Mode(args); };
com.macro = function(args) { ::Macro(args); };
com.choice = function(args, items) { return ::Choice(items); };
com.msgclose = function(args) { ::MsgClose(); };
// Test hooks: named points of the story and screenshots. A game of its own
// can delete these two lines; its .hook and .shot lines then do nothing.
com.hook = function(args) { ::Hook(args.len() > 0 ? args[0] : ""); };
com.shot = function(args) { ::Shot(args.len() > 0 ? args[0] : "shot"); };
try { com.hook; } catch (e) { com.hook = function(args) {}; }
try { com.shot; } catch (e) { com.shot = function(args) {}; }

Setup();
Trace("boot");
