-- Headless Ardour session steps for the LV2 host check, run by ardour7-lua
-- on the dummy backend:
--   create DIR NAME URI NAME...  a session with one MIDI track "synth"
--                             playing the plug-in and a 2 s MIDI region of
--                             notes; prints how Ardour describes each named
--                             control: "control NAME LOW..HIGH [integer]
--                             [enumeration] [logarithmic] [toggled]"
--   change DIR NAME NAME=VAL  sets plug-in controls (by name), saves
--   show DIR NAME NAME...     prints each control as NAME=VALUE
-- Any failure prints "FAIL: ..." and exits non-zero.
local step, dir, name = arg[1], arg[2], arg[3]
local rate = 48000

local function fail(message)
    print("FAIL: " .. message)
    io.stdout:flush()
    os.exit(1)
end

-- Lua must let go of every session object before the session closes: a
-- track freed later, when the interpreter ends, unregisters its ports from an
-- engine that is already gone.
local real_close_session = close_session
close_session = function()
    collectgarbage()
    collectgarbage()
    real_close_session()
end

local function start_engine()
    if not AudioEngine:set_backend("None (Dummy)", "", "") then fail("no dummy backend") end
    if AudioEngine:start(false) ~= 0 then fail("the dummy backend did not start") end
end

local function plugin_of_track()
    local track = Session:route_by_name("synth")
    if track:isnil() then fail("no track 'synth'") end
    local proc = track:nth_plugin(0)
    if proc:isnil() then fail("the track has no plug-in") end
    return proc
end

-- The control-input index Ardour's parameter calls take, for a control's name.
local function control_index(proc, label)
    local plug = proc:to_insert():plugin(0)
    local index = 0
    for pid = 0, plug:parameter_count() - 1 do
        if plug:parameter_is_input(pid) and plug:parameter_is_control(pid) then
            if plug:parameter_label(pid) == label then return index end
            index = index + 1
        end
    end
    fail("the plug-in has no control named '" .. label .. "'")
end

local function describe(proc, label)
    local plug = proc:to_insert():plugin(0)
    for pid = 0, plug:parameter_count() - 1 do
        if plug:parameter_label(pid) == label then
            local _, refs = plug:get_parameter_descriptor(pid, ARDOUR.ParameterDescriptor())
            local d = refs[2]
            local flags = (d.integer_step and " integer" or "") .. (d.enumeration and " enumeration" or "") ..
                              (d.logarithmic and " logarithmic" or "") .. (d.toggled and " toggled" or "")
            return string.format("control %s %g..%g%s", label, d.lower, d.upper, flags)
        end
    end
    fail("the plug-in has no control named '" .. label .. "'")
end

local function be32(n) return string.char((n >> 24) & 255, (n >> 16) & 255, (n >> 8) & 255, n & 255) end
local function vlq(n)
    local s = string.char(n & 127)
    n = n >> 7
    while n > 0 do
        s = string.char((n & 127) | 128) .. s
        n = n >> 7
    end
    return s
end

-- A one-track MIDI file at 480 ticks per beat (120 bpm, so 960 ticks a
-- second): A3 for a second, then an A major triad for a second.
local function notes_smf()
    local on, off = "\x90", "\x80"
    local ev = vlq(0) .. on .. "\x39\x64" .. vlq(960) .. off .. "\x39\x40"
    ev = ev .. vlq(0) .. on .. "\x39\x64" .. vlq(0) .. on .. "\x3d\x64" .. vlq(0) .. on .. "\x40\x64"
    ev = ev .. vlq(960) .. off .. "\x39\x40" .. vlq(0) .. off .. "\x3d\x40" .. vlq(0) .. off .. "\x40\x40"
    ev = ev .. vlq(0) .. "\xff\x2f\x00"
    return "MThd" .. be32(6) .. "\0\0\0\1\1\224" .. "MTrk" .. be32(#ev) .. ev
end

local function read_file(path)
    local f = io.open(path, "rb") or fail("cannot read " .. path)
    local text = f:read("a")
    f:close()
    return text
end

local function write_file(path, text)
    local f = io.open(path, "wb") or fail("cannot write " .. path)
    f:write(text)
    f:close()
end

-- Ardour's Lua has no call that makes a MIDI region from a file without the
-- editor, so the closed session gets one the way a saved session holds it:
-- the file among the session's MIDI files, its source, a whole-file region,
-- the region on the track's playlist and a session range to export (sample
-- positions, which Ardour reads as audio time).
local function add_region(session_file, midi_dir)
    write_file(midi_dir .. "/notes.mid", notes_smf())
    local xml = read_file(session_file)
    local playlist = xml:match('<Playlist id="(%d+)" name="synth" type="midi"') or fail("no playlist for 'synth'")
    local ids = tonumber(xml:match('id%-counter="(%d+)"')) or fail("no id counter")
    local src, whole, used, range = ids + 1, ids + 2, ids + 3, ids + 4
    local attrs = string.format('start="0" length="%d" position="0" type="midi" source-0="%d" master-source-0="%d"',
        2 * rate, src, src)
    local edits = {
        {'id%-counter="%d+"', string.format('id-counter="%d"', ids + 5)},
        {"<Sources/>", string.format('<Sources><Source name="notes.mid" type="midi" flags="" id="%d" origin=""/></Sources>', src)},
        {"<Regions/>", string.format('<Regions><Region name="notes" whole-file="1" id="%d" %s/></Regions>', whole, attrs)},
        {'(<Playlist id="' .. playlist .. '"[^>]-)/>',
            string.format('%%1><Region name="notes.1" whole-file="0" id="%d" %s/></Playlist>', used, attrs)},
        {"<Locations/>", string.format('<Locations><Location id="%d" name="session" start="0" end="%d" ' ..
            'flags="IsSessionRange" locked="0" timestamp="0"/></Locations>', range, 3 * rate)},
    }
    for _, edit in ipairs(edits) do
        local count
        xml, count = xml:gsub(edit[1], edit[2], 1)
        if count ~= 1 then fail("session file has no " .. edit[1]) end
    end
    write_file(session_file, xml)
end

start_engine()
if step == "create" then
    local uri = arg[4]
    if not create_session(dir, name, rate) then fail("cannot create the session") end
    local midi, audio = ARDOUR.DataType("midi"), ARDOUR.DataType("audio")
    local info = ARDOUR.LuaAPI.new_plugin_info(uri, ARDOUR.PluginType.LV2)
    if info:isnil() then fail("Ardour does not see " .. uri) end
    local tracks = Session:new_midi_track(ARDOUR.ChanCount(midi, 1), ARDOUR.ChanCount(audio, 2), true, info, nil, nil,
        1, "synth", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, true)
    if tracks:size() ~= 1 then fail("cannot add the MIDI track") end
    -- Ardour connects a new track to the master bus from another thread; a
    -- session saved before that plays into nothing.
    local output = tracks:front():output()
    local function connected()
        return output:audio(0):connected_to("Master/audio_in 1") and output:audio(1):connected_to("Master/audio_in 2")
    end
    for _ = 1, 200 do
        if connected() then break end
        ARDOUR.LuaAPI.usleep(50000)
    end
    if not connected() then fail("the track's outputs never reached the master bus") end
    output = nil
    print("plug-in on the track: " .. plugin_of_track():display_name())
    for i = 5, #arg do print(describe(plugin_of_track(), arg[i])) end
    Session:save_state("", false, false, false, false, false)
    tracks, info = nil, nil
    close_session()
    add_region(dir .. "/" .. name .. ".ardour", dir .. "/interchange/" .. name .. "/midifiles")
else
    if not load_session(dir, name) then fail("cannot load the session") end
    local proc = plugin_of_track()
    for i = 4, #arg do
        if step == "change" then
            local label, value = arg[i]:match("^(.-)=(.*)$")
            local index = control_index(proc, label)
            if not ARDOUR.LuaAPI.set_processor_param(proc, index, tonumber(value)) then fail("cannot set " .. label) end
        else
            local value = ARDOUR.LuaAPI.get_processor_param(proc, control_index(proc, arg[i]), true)
            print(string.format("%s=%g", arg[i], value))
        end
    end
    if step == "change" then Session:save_state("", false, false, false, false, false) end
    proc = nil
    close_session()
end
io.stdout:flush()
