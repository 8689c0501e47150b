-- One of the LV2 plug-ins (Korvane or Korvane Live, told by URI and name) in
-- an Ardour session, headless (ardour7-lua or ardour8-lua, with the "None (Dummy)" backend),
-- as a user meets it:
--   ardour7-lua ardour-session.lua create FOLDER RATE LATENCY URI NAME
--     a new session at RATE with a mono track and the plug-in inserted by its
--     URI; checks the listing, the controls' defaults and the latency, sets
--     every control and saves
--   ardour7-lua ardour-session.lua reopen FOLDER RATE LATENCY URI NAME
--     opens the saved session and checks the stored values and the latency
-- LATENCY is what the product must report at RATE, in samples. Prints
-- "ok ..." or "FAIL ..." per check and "done" at the end.

local mode, folder, rate, latency, uri, name = arg[1], arg[2], tonumber (arg[3]), tonumber (arg[4]), arg[5], arg[6]
if uri == nil or name == nil or latency == nil then
	print ("FAIL usage: ardour-session.lua create|reopen FOLDER RATE LATENCY URI NAME")
	return
end

local names = { "Retune speed", "Correction amount", "Natural sustain", "Tuning reference", "Output",
                "Key", "Scale", "Input range", "Bypass" }
local defaults = { 40, 100, 50, 440, 0, 0, 0, 0, 0 }
local settings = { 12.3, 85.5, 20, 442.5, -3.5, 9, 1, 2, 1 }

-- Each line flushed as it is printed: Ardour 8.12 sometimes aborts as it
-- shuts down, and what is still buffered then is lost.
local function check (what, condition)
	print ((condition and "ok   " or "FAIL ") .. what)
	io.stdout:flush ()
end

local function near (a, b) return a ~= nil and math.abs (a - b) < 1e-4 end

local function controls (proc)
	local values = {}
	for n = 0, 8 do
		values[n + 1] = ARDOUR.LuaAPI.get_processor_param (proc, n, true)
	end
	return values
end

local function checkControls (proc, expected, what)
	local values = controls (proc)
	for n = 1, 9 do
		check (string.format ("%s: %s = %s (want %s)", what, names[n], tostring (values[n]), expected[n]),
		       near (values[n], expected[n]))
	end
end

AudioEngine:set_backend ("None (Dummy)", "", "")

if mode == "create" then
	create_session (folder, "korvane", rate)
	check ("session at " .. rate .. " Hz", Session:nominal_sample_rate () == rate)

	local listed = nil
	for info in ARDOUR.LuaAPI.list_plugins ():iter () do
		if info.unique_id == uri then listed = info end
	end
	check ("Ardour lists " .. uri, listed ~= nil)
	if listed ~= nil then
		check ("  named " .. listed.name .. " by " .. listed.creator, listed.name == name and listed.creator == "Velmorin")
		check ("  in the category " .. listed.category, string.find (listed.category, "Pitch") ~= nil)
	end

	local tracks = Session:new_audio_track (1, 1, nil, 1, "Voice", ARDOUR.PresentationInfo.max_order,
	                                        ARDOUR.TrackMode.Normal, true)
	local proc = ARDOUR.LuaAPI.new_plugin (Session, uri, ARDOUR.PluginType.LV2, "")
	check ("plug-in made from its URI", not proc:isnil ())
	if proc:isnil () then print ("done") return end
	check ("inserted on a mono track", tracks:front ():add_processor_by_index (proc, 0, nil, true) == 0)

	local plugin = proc:to_insert ():plugin (0)
	for n = 1, 9 do
		check (string.format ("control %d is %s", n - 1, plugin:parameter_label (n - 1)),
		       plugin:parameter_label (n - 1) == names[n] and plugin:parameter_is_input (n - 1))
	end
	checkControls (proc, defaults, "new insert")
	check ("latency " .. proc:to_insert ():signal_latency () .. " (want " .. latency .. ")",
	       proc:to_insert ():signal_latency () == latency)

	for n = 1, 9 do
		ARDOUR.LuaAPI.set_processor_param (proc, n - 1, settings[n])
	end
	checkControls (proc, settings, "after setting")
	check ("saved", Session:save_state ("", false, false, false, false, false) == 0)
elseif mode == "reopen" then
	load_session (folder, "korvane")
	local track = Session:route_by_name ("Voice")
	check ("track found again", not track:isnil ())
	if track:isnil () then print ("done") return end
	local proc = track:nth_plugin (0)
	check (name .. " on it", not proc:isnil () and proc:name () == name)
	if proc:isnil () then print ("done") return end
	checkControls (proc, settings, "reopened")
	check ("latency " .. proc:to_insert ():signal_latency () .. " (want " .. latency .. ")",
	       proc:to_insert ():signal_latency () == latency)
	check ("track latency " .. track:signal_latency (), track:signal_latency () == latency)
end
print ("done")
io.stdout:flush ()
