// The demo's Squirrel side: settings, hooks, the story commands that the
// story scripts' text compiles to, the message window, menus and the title.
// Loaded once by script "start". Story commands defined through com are kept
// as serialised closures, which cannot hold free variables: each of them only
// calls a root function defined here.

// Test and tooling hooks, read from the environment (nothing in the engine).
AUTO <- getenv("TAVI_DEMO_AUTO") == "1";      // play unattended from the title to the end
TRACE <- getenv("TAVI_DEMO_TRACE");           // file that receives one line per event
SHOTS <- getenv("TAVI_DEMO_SHOTS");           // folder for PNG screenshots at known points
SAVE_AT <- getenv("TAVI_DEMO_SAVE");          // hook name at which slot 1 is saved
LOAD_SLOT <- getenv("TAVI_DEMO_LOAD");        // slot loaded right after start-up
CHOICE <- getenv("TAVI_DEMO_CHOICE");         // the auto player's answer to the choice
BENCH <- getenv("TAVI_DEMO_BENCH") == "1";    // run the busiest scene flat out, then quit

function Trace(line) {
  if (TRACE == null) return;
  local f = file(TRACE, "ab");
  foreach (c in line + "\n") f.writen(c, 'c');
  f = null;   // dropping the last reference closes the file
}

function Shot(name) {
  Trace("shot " + name);
  if (SHOTS == null) return;
  local s = Sprite();
  s.Screen();
  local f = file(SHOTS + "/" + name + ".png", "wb");
  s.SaveFile(f);
  f = null;
}

// ---------------------------------------------------------------- settings
Config <- {
  NoActive = 0, Screen = 0, Small = 0, Movie = 1, Effect = 1, MuteBGM = 1,
  VolMAS = 100, VolBGM = 80, VolSE = 100, VolVO = 100, VolENV = 70, VolSYS = 100,
};

function SaveConfig() {
  local f = file(SavePath("config.sav"), "wb");
  Save(f, Config);
  f = null;
  Trace("config saved VolBGM=" + Config.VolBGM);
}

function LoadConfig() {
  local f;
  try { f = file(SavePath("config.sav"), "rb"); } catch (e) { return; }
  local t = Load(f);
  f = null;
  if (typeof t != "table") return;
  foreach (k, v in t) if (k in Config) Config[k] = v;
  Trace("config loaded VolBGM=" + Config.VolBGM);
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

function Setup() {
  ::SCR = Screen();
  ::FRAME = Sprite("msgwin", "image/visual");
  ::PANEL = Sprite("menu_panel", "image/visual");
  foreach (k, v in ini("ui")) UI[k] <- v;
  LoadConfig();
  if (getenv("TAVI_DEMO_MOVIE") == "0") Config.Movie = 0;
  RestoreVolume();
  def("L900", "hooked");   // a local cell the Squirrel side declares itself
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

// Lays lines out into one array of character sprites, line by line.
function BuildLines(g, lines) {
  local out = [];
  foreach (i, line in lines) {
    if (i > 0) g.Break();
    foreach (s in g.Build(line)) out.append(s);
  }
  return out;
}

// ---------------------------------------------------------------- message window
Msg <- {
  nobreak = false, nowait = false,   // set by "mode" around inline tags
  open = false,                      // a page is on screen and may be continued
  base = null, glyph = null, chars = [], edges = [], name = [], read = false,
  pages = 0,
};

function MsgDraw(n) {
  SCR.Draw(Msg.base, 0, 0);
  SCR.Draw(FRAME, 40, 480);
  foreach (s in Msg.name) SCR.Draw(s, 90, 496);
  for (local i = 0; i < n && i < Msg.edges.len(); i++) SCR.Draw(Msg.edges[i], 90, 540);
  for (local i = 0; i < n; i++) SCR.Draw(Msg.chars[i], 90, 540);
  SCR.Update();
}

function MsgNewPage() {
  Msg.base = Sprite();
  Msg.base.Base();      // the stage under the window
  Msg.read = IsReaded(ScriptName(), ScriptPage());
  Msg.glyph = NewGlyph(-26, Msg.read ? 0x8C8C9C : 0xFFFFFF);
  Msg.glyph.LineWidth = 1080;
  Msg.chars = [];
  Msg.edges = [];
  Msg.name = [];
  Msg.open = true;
  Msg.pages++;
  Trace("page " + ScriptName() + ":" + ScriptPage() + " read=" + (Msg.read ? 1 : 0));
  if (InSkip() && !Msg.read) CancelSkip();   // skipping stops at text not read yet
}

// The command for lines of story text. A text that runs in "nowait" mode
// (before an inline tag) leaves its page open for the text after the tag.
function ShowText(lines) {
  local continuing = Msg.open;
  if (!continuing) MsgNewPage();
  local g = Msg.glyph;
  local first = Msg.chars.len();
  foreach (i, line in lines) {
    if (line.len() >= 2 && line.slice(0, 2) == "y") {
      Msg.name = NewGlyph(-24, 0xFFE08A).Build(line);
      continue;
    }
    if (Msg.chars.len() > 0 && !(continuing && i == 0)) g.Break();
    foreach (s in g.Build(line)) Msg.chars.append(s);
    foreach (s in g.Build2(0x202030)) Msg.edges.append(s);
  }
  if (!Reveal(first)) return;
  if (Msg.pages == 1 && !continuing) Shot("message");
  if (!Msg.nowait) WaitClick();
}

// One more character each frame; a click or skip shows the rest at once.
function Reveal(from) {
  local n = from;
  while (n < Msg.chars.len()) {
    if (InSkip() || InRestore()) n = Msg.chars.len(); else n++;
    MsgDraw(n);
    if (!wait(16)) return false;
    if (event() == ID_OK) n = Msg.chars.len();
  }
  MsgDraw(n);
  return true;
}

// Waits for the player, or for the auto timer once the voice is done.
function WaitClick() {
  local t = Timer();
  local delay = 900 + 25 * Msg.chars.len();
  while (true) {
    if (!wait(InAuto() || InSkip() ? 30 : -1)) return;
    local code = event();
    if (InRestore()) return;
    if (code == ID_OK) { if (InAuto()) CancelAuto(); break; }
    if (code == ID_CANCEL) { if (SystemMenu()) return; MsgDraw(Msg.chars.len()); }
    if (code == ID_AUTO) SwitchAuto();
    if (code == ID_SKIP) SwitchSkip();
    if (InSkip()) break;
    if (InAuto() && t.Get() >= delay && !IsPlayVoice()) break;
  }
  MuteBGM();
  StopVoice();
  Msg.open = false;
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
  if (words[0] == "voice") { PlayVoice(words[1]); MuteBGM(); }
  if (words[0] == "se") PlaySound(words[1]);
}

// Closes the window before a scene change.
function MsgClose() {
  Msg.open = false;
  FadeVoice();
}

// ---------------------------------------------------------------- menus
// A panel with one spot per item over what the screen shows now. Returns the
// 1-based item chosen, or 0 when cancelled. The auto player takes item auto.
function Menu(heading, items, auto) {
  local under = Sprite();
  under.Screen();
  local map = Spots();
  local g = NewGlyph(-28, 0xFFFFFF);
  foreach (i, text in items) {
    local normal = Sprite(640, 52);
    normal.FillRect(0, 0, 640, 52, 0x90203048);
    g.Put(normal, text, 24, 10);
    local hover = Sprite(normal);
    hover.Fill(0x4870B0, 96);
    g.Put(hover, text, 24, 10, 0x102040);
    normal.x = 320;
    normal.y = 210 + i * 66;
    hover.x = normal.x;
    hover.y = normal.y;
    local spot = Spot();
    spot.name = "item" + i;
    spot.normal = normal;
    spot.hover = hover;
    spot.id = i + 1;
    spot.is_enable = true;
    map.Add(spot);
  }
  local head = NewGlyph(-30, 0xFFE08A).Build(heading);
  // Open with a hand-driven crossfade from the game to the menu.
  TransBegin();
  SCR.Draw(under, 0, 0);
  SCR.Draw(PANEL, 240, 110);
  foreach (s in head) SCR.Draw(s, 300, 140);
  map.Draw(SCR);
  TransEnd();
  TransSet(250);
  local t = Timer();
  while (t.Get() < 250) {
    RenderTrans();
    SCR.Update();
    if (!wait(10)) return 0;
  }
  local chosen = 0;
  t.Reset();
  while (chosen == 0) {
    local hit = map.Check();
    SCR.Draw(under, 0, 0);
    SCR.Draw(PANEL, 240, 110);
    foreach (s in head) SCR.Draw(s, 300, 140);
    map.Draw(SCR);
    SCR.Update();
    if (!wait(AUTO ? 30 : -1)) return 0;
    local code = event();
    if (code == ID_OK && hit > 0) chosen = hit;
    if (code == ID_CANCEL) break;
    if (AUTO && auto > 0 && t.Get() > 700) chosen = auto;
  }
  if (chosen > 0) { sound("select"); Sleep(20); }
  SCR.Draw(under, 0, 0);
  SCR.Update();
  Trace("menu " + heading + " -> " + chosen);
  return chosen;
}

// The menu of the message window. True when the story was replaced.
function SystemMenu() {
  CancelAuto();
  CancelSkip();
  switch (Menu(Text("menu"), [Text("save"), Text("load"), Text("config"), Text("totitle"), Text("quit"), Text("back")], 0)) {
    case 1: SaveMenu(); break;
    case 2: if (LoadMenu()) return true; break;
    case 3: ConfigMenu(); break;
    case 4: ResetGame(); return true;
    case 5: QuitGame(); return true;
  }
  return InRestore();
}

// ---------------------------------------------------------------- saves
function SlotPath(n) { return SavePath("slot" + n + ".sav"); }

// A save file: a header table, a thumbnail PNG, then the engine's state.
function SaveSlot(n) {
  local thumb = Sprite(320, 180);
  local shot = Sprite();
  shot.Screen();
  thumb.Reduction(shot);
  local f = file(SlotPath(n), "wb");
  Save(f, { scene = ScriptName(), route = var.route, when = date().year + "-" + (date().month + 1) + "-" + date().day });
  thumb.SaveFile(f);
  local ok = SaveState(f);
  f = null;
  Trace("saved " + n + " " + ok);
  return ok;
}

function SlotHeader(n) {
  local f;
  try { f = file(SlotPath(n), "rb"); } catch (e) { return null; }
  local head = Load(f);
  local thumb = Sprite();
  thumb.LoadFile(f);
  f = null;
  return { head = head, thumb = thumb };
}

function LoadSlot(n) {
  local f;
  try { f = file(SlotPath(n), "rb"); } catch (e) { return false; }
  Load(f);
  local thumb = Sprite();
  thumb.LoadFile(f);
  local ok = LoadState(f);
  f = null;
  Trace("loaded " + n + " " + ok);
  if (ok && AUTO) SwitchAuto();   // the modes are not part of a save
  return ok;
}

function SlotItems() {
  local items = [];
  for (local n = 1; n <= 3; n++) {
    local s = SlotHeader(n);
    items.append(s == null ? Text("empty") : Text("slot") + n + "  " + s.head.when + "  " + s.head.scene);
  }
  return items;
}

function SaveMenu() {
  local files = EnumFiles(SavePath(""), "slot*.sav");
  Trace("save files " + files.len());
  local items = SlotItems();
  items.append(Text("export"));
  local n = Menu(Text("save"), items, 0);
  if (n == items.len()) ExportSave();
  else if (n > 0) SaveSlot(n);
}

function LoadMenu() {
  local n = Menu(Text("load"), SlotItems(), 0);
  return n > 0 && LoadSlot(n);
}

// Copies slot 1 to a file the player picks (a dialog; "" when cancelled).
function ExportSave() {
  local path = SaveDialog(Text("export"), "tavi-demo.sav");
  Trace("export '" + path + "'");
  return path;
}

// ---------------------------------------------------------------- config
function OnOff(v) { return v != 0 ? Text("on") : Text("off"); }

function ConfigMenu() {
  local auto = AUTO ? 1 : 0;
  while (true) {
    local items = [
      Text("music") + ": " + Config.VolBGM,
      Text("screen") + ": " + OnOff(Config.Screen),
      Text("effects") + ": " + OnOff(Config.Effect),
      Text("sysvoice") + ": " + OnOff(Config.VolSYS),
      Text("back"),
    ];
    local n = Menu(Text("config"), items, auto);
    auto = AUTO ? 5 : 0;
    if (n == 1) {
      Config.VolBGM = Config.VolBGM >= 100 ? 40 : Config.VolBGM + 20;
      VolumeMusic(Config.VolBGM);
      if (!IsPlayMusic()) PlayMusic("bgm_title", true, Config.VolBGM);
    } else if (n == 2) {
      Config.Screen = Config.Screen ? 0 : 1;
      RestoreScreen();
    } else if (n == 3) {
      Config.Effect = Config.Effect ? 0 : 1;
    } else if (n == 4) {
      Config.VolSYS = Config.VolSYS ? 0 : 100;
      if (Config.VolSYS == 0) MuteSystemSound();
    } else {
      break;
    }
    RestoreVolume();
  }
  SaveConfig();
}

// ---------------------------------------------------------------- title
TitleVisits <- 0;
Ended <- false;   // the story has reached its end in this run

// Returns 1 to start the story, 4 to quit; loading and the settings are
// handled here.
function TitleMenu() {
  TitleVisits++;
  if (AUTO && Ended) return 4;   // the auto player's clean end
  if (!IsPlayMusic()) PlayMusic("bgm_title", true, Config.VolBGM);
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
  local sub = NewGlyph(-20, 0xE0E8FF).Build(Text("subtitle"));
  local shot = false;
  local t = Timer();
  local plan = [3, 1];   // the auto player's tour: settings, then the story
  while (true) {
    local hit = map.Check();
    SCR.Draw(back, 0, 0);
    foreach (s in logo) SCR.Draw(s, 70, 330);
    foreach (s in sub) SCR.Draw(s, 74, 400);
    map.Draw(SCR);
    SCR.Update();
    if (!shot) { Shot("title"); shot = true; }
    if (!wait(AUTO ? 30 : -1)) return 0;
    local code = event();
    if (InRestore()) return 0;
    local choice = code == ID_OK ? hit : 0;
    if (AUTO && t.Get() > 1500 && plan.len() > 0) { choice = plan[0]; plan.remove(0); t.Reset(); }
    if (choice == 0) continue;
    Trace("title -> " + choice);
    PlaySound("se_click");
    if (choice == 1 || choice == 4) return choice;
    if (choice == 2 && LoadMenu()) return 0;
    if (choice == 3) ConfigMenu();
  }
}

// ---------------------------------------------------------------- story helpers
// A numbered choice over the message window; items are "Japanese / English".
function Choice(items) {
  MsgClose();
  local auto = CHOICE != null ? str2num(CHOICE) : 1;
  local n = Menu(Text("choose"), items, auto);
  Trace("choice " + n);
  return n;
}

// Named points in the story for the tests: save there, trace the state, and
// at "after_park" a screenshot of the composed stage.
function Hook(name) {
  var.hooked = var.hooked + 1;
  // Music started or restored a moment ago may not be playing yet.
  local settle = Timer();
  while (TRACE != null && !IsPlayMusic() && settle.Get() < 300) wait(10);
  Trace("hook " + name + " route=" + var.route + " music=" + (IsPlayMusic() ? 1 : 0) + " plays=" + var.plays);
  if (SAVE_AT == name) SaveSlot(1);
  if (name != "after_park") return;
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
    foreach (j, field in row) g.Put(SCR, field, 200 + j * 420, y);
  }
  SCR.Update();
  Shot("credits");
  local t = Timer();
  while (t.Get() < 2500) { if (!wait(AUTO ? 30 : -1)) return; if (event() == ID_OK) break; }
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
com.hook = function(args) { ::Hook(args.len() > 0 ? args[0] : ""); };
com.shot = function(args) { ::Shot(args.len() > 0 ? args[0] : "shot"); };
com.msgclose = function(args) { ::MsgClose(); };

Setup();
Trace("boot");
