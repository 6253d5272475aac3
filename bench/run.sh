#!/usr/bin/env bash
# Runs every benchmark pair (the engine's code and its peer on the same input)
# pinned to two cores, with repetitions, and prints one table of ratios:
# path, ours, peer, ratio (our time / the peer's; lower is better). Times are
# the median CPU time per iteration over the repetitions, or the median wall
# time for benchmarks registered with UseRealTime (the drawing rows: the
# software rasteriser draws in threads of its own) or UseManualTime (the
# program's frames, timed by the benchmark itself).
#
#   bench/run.sh [program-name-filter]
#
# Settings (environment):
#   QOR_BENCH_DIR   the built benchmark programs (default build/release/bench,
#                   what ./run.sh builds)
#   QOR_BENCH_CPUS  the two cores to pin to (default 0,1)
#   QOR_BENCH_REPS  repetitions per benchmark (default 5)
#   QOR_BENCH_MIN   minimum seconds per repetition (default 0.2)
#   QOR_BENCH_OUT   folder for the raw JSON results (default a temporary one)
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${QOR_BENCH_DIR:-build/release/bench}
cpus=${QOR_BENCH_CPUS:-0,1}
reps=${QOR_BENCH_REPS:-5}
min=${QOR_BENCH_MIN:-0.2}
only=${1:-}
out=${QOR_BENCH_OUT:-$(mktemp -d)}
mkdir -p "$out"

[ -d "$dir" ] || { echo "no benchmark programs in $dir (build with -DQOR_BUILD_BENCH=ON)" >&2; exit 1; }

# path | program | ours | peer program | peer. Names are Google Benchmark run
# names without the aggregate suffix.
pairs() {
  local n
  echo "geometry buffer range churn|geometry_bench|BM_RangeChurn_Engine|geometry_bench|BM_RangeChurn_Malloc"
  echo "net payload, 50-entry property table in full|net_bench|BM_NetPayload_FullTable|net_bench|BM_Msgpack_FullTable"
  echo "net payload, 50-entry property table as changes|net_bench|BM_NetPayload_Changes|net_bench|BM_Msgpack_Changes"
  for n in 16 1024 49152; do
    echo "net frame build with scrambling, $n-byte payload|net_bench|BM_Frame_Build/$n|net_bench|BM_Msgpack_PackItems/$n"
    echo "net frame parse from a receive buffer, $n-byte payload whole|net_bench|BM_Frame_Parse/$n/0|net_bench|BM_Msgpack_UnpackItems/$n/0"
    echo "net frame parse from a receive buffer, $n-byte payload in one-byte chunks|net_bench|BM_Frame_Parse/$n/1|net_bench|BM_Msgpack_UnpackItems/$n/1"
  done
  for n in 4 16 64 256; do
    echo "property-table Find by name, $n entries|ptable_bench|BM_PropTable_FindByName/$n|ptable_bench|BM_UnorderedMap_HashString/$n"
  done
  for n in 8 64 512; do
    echo "resource dictionary look-up, $n keys|res_bench|BM_DictFind_Lock/$n|res_bench|BM_DictFind_UnorderedMapText/$n"
  done
  echo "community leaderboard answer, 128 rows written, read and built vs RapidJSON into plain structs|com_bench|BM_Leaderboard_Com|com_bench|BM_Leaderboard_RapidJson"
  echo "community offline reports, 512 stored one by one (file rewritten each time) vs SQLite row inserts|com_bench|BM_OffLineReports_Com|com_bench|BM_OffLineReports_SQLite"
  echo "remote debugging, 10,000 log lines to a subscribed tool over loopback vs ZeroMQ PUSH/PULL|remotedbg_bench|BM_LogLines_RemoteDebug|remotedbg_bench|BM_LogLines_ZeroMQPushPull"
  echo "remote debugging, a \"help\" command's round trip vs ZeroMQ REQ/REP of the same bytes|remotedbg_bench|BM_HelpRoundTrip_RemoteDebug|remotedbg_bench|BM_HelpRoundTrip_ZeroMQReqRep"
  echo "qcommunityd, a score report's round trip (committed) vs a JSON POST to cpp-httplib writing the same row|qcommunityd_bench|BM_ReportRoundTrip_Qcommunityd|qcommunityd_bench|BM_ReportRoundTrip_HttplibJson"
  echo "community module, a leaderboard request to qcommunityd vs the same bytes over ENet|community_bench|BM_LeaderboardRequest_Module|community_bench|BM_LeaderboardRequest_Enet"
  echo "scheduler frame, 50 processes|scheduler_bench|BM_SchedulerFrame|scheduler_bench|BM_PlainCallbacksFrame"
  echo "GUI frame, 50-control spring resize + canvas redraw vs one hand-built batch|canvas_bench|BM_LayoutFrame_Engine|canvas_bench|BM_LayoutFrame_OneBatch"
  echo "GUI screen of 50 stock widgets (labels, buttons, label menus, entry boxes) after a language change vs the text generator alone|widgets_bench|BM_StockWidgetsAfterLanguageChange_Widgets|widgets_bench|BM_StockWidgetsAfterLanguageChange_TextGen"
  echo "a frame of the game's widgets (20 touch buttons redrawn, a dragged chooser, a bar, 3 glowing labels) vs Dear ImGui building the same screen|game_widgets_bench|BM_GameWidgetsFrame_Widgets|game_widgets_bench|BM_GameWidgetsFrame_ImGui"
  echo "a screen change: the game modes menu read from a package and laid out vs RapidJSON reading the same layout into control records|menus_bench|BM_GameModesScreenChange|menus_bench|BM_JsonControlRecords"
  echo "task-queue frame, 200 tasks|scheduler_bench|BM_QueueManagerFrame|scheduler_bench|BM_PlainTaskCallsFrame"
  echo "system-pool small alloc/free vs glibc + fill|memory_bench|BM_Qor_SystemPool|memory_bench|BM_Glibc_MallocFilled"
  echo "system-pool small alloc/free vs mimalloc + fill|memory_bench|BM_Qor_SystemPool|mimalloc_bench|BM_MimallocFilled"
  for n in 100 2000; do
    echo "binary document load, $n records|res_bench|BM_Load_None/$n|res_bench|BM_Load_FlexBuffersVerified/$n"
    # The digest check that every load makes, timed alone: a document already
    # verified in this run is compared with the copy kept of it, not digested
    # again. The next two rows show the first load of a document in a run,
    # whose MD5 is computed in full.
    echo "binary document load, the digest check alone, $n records|res_bench|BM_Load_DigestOnly/$n|res_bench|BM_Load_FlexBuffersVerified/$n"
    echo "binary document load, the digest computed in full, $n records|res_bench|BM_Load_DigestComputed/$n|res_bench|BM_Load_FlexBuffersVerified/$n"
    echo "binary document load of a document not verified before in the run, $n records|res_bench|BM_Load_NoneFirstSeen/$n|res_bench|BM_Load_FlexBuffersVerified/$n"
  done
  echo "text parse and free|restext_bench|BM_TextParseAndFree|restext_bench|BM_JsonDomParse"
  echo "text write|restext_bench|BM_TextWrite|restext_bench|BM_JsonPrettyWrite"
  echo "scene description, 500 groups and 200 triggers, text to tables vs the resource system's text parse|scenedesc_bench|BM_Parse_Description|scenedesc_bench|BM_Parse_ResourceText"
  echo "scene description written as text vs the text writer on the same tree|scenedesc_bench|BM_Serialize_Description|scenedesc_bench|BM_Serialize_TextWriter"
  for n in 8 32 128; do
    echo "animation player raw float, $n bones|anm_bench|Player_RawFloat/$n|anm_bench|Peer_Lerp/$n"
    echo "animation player raw fixed, $n bones|anm_bench|Player_RawFixed/$n|anm_bench|Peer_Lerp/$n"
  done
  echo "layer list, base and two layers, 30 bones vs Cal3D mixer, cycle and two actions|scnanim_bench|LayerList|scnanim_bench|Peer_Cal3dMixer"
  echo "event dispatch pass after 10000 reached events vs after 10|scnanim_bench|Dispatch/10000|scnanim_bench|Dispatch/10"
  echo "interned-name look-up, hit|strings_bench|BM_HashString_FindHit|strings_bench|BM_UnorderedSet_FindHit"
  echo "interned-name look-up, miss|strings_bench|BM_HashString_FindMiss|strings_bench|BM_UnorderedSet_FindMiss"
  echo "interned-name create/release|strings_bench|BM_HashString_CreateRelease|strings_bench|BM_UnorderedSet_InsertErase"
  echo "script evaluation|script_bench|BM_ScriptEval|script_bench|BM_StdFunction"
  for n in 16 64; do
    echo "settings read by key, $n settings|gamedata_bench|BM_Settings_GetTReal/$n|gamedata_bench|BM_UnorderedMap_Float/$n"
  done
  echo "settings.dat save (temporary file, sync, rename) and load: defaults, progress, achievements vs SQLite WAL, the same keys in one transaction (limit 2.0)|settings_file_bench|BM_SettingsFile_SaveLoad|settings_file_bench|BM_SettingsFile_SQLiteWal"
  for n in 64 512; do
    echo "translation look-up, $n keys|gamedata_bench|BM_Translate_Find/$n|gamedata_bench|BM_UnorderedMap_Text/$n"
  done
  echo "text layout and rendering, 200 characters into 512x64|text_bench|Text_Engine|text_bench|Text_SDL2ttf"
  echo "table view of 100 rows x 4 columns built into sprites vs SDL2_ttf rendering the same 400 texts|game_views_bench|Table_Views|game_views_bench|Table_SDL2ttf"
  echo "credits view laying out a 250-line text (no drawing) vs Pango laying out the same text at the same width|game_views_bench|Credits_Views|game_views_bench|Credits_Pango"
  echo "screenshot of a 960x640 frame, our capture and JPEG encoding vs one readback and tjCompress2|platformlibs_bench|BM_Screenshot_Ours|platformlibs_bench|BM_Screenshot_ReadPixelsTjCompress2"
  for n in 40 4096 1048576; do
    echo "SHA-1, $n bytes|platformlibs_bench|BM_Sha1_Ours/$n|platformlibs_bench|BM_Sha1_OpenSSL/$n"
  done
  for n in 20 500; do
    echo "cross-sell list parse, $n products, libexpat vs pugixml|platformlibs_bench|BM_CrossSellParse_Expat/$n|platformlibs_bench|BM_CrossSellParse_Pugixml/$n"
  done
  for n in 64 4096 1048576; do
    echo "MD5, $n bytes|files_bench|BM_QorMD5/$n|files_bench|BM_OpenSSLMD5/$n"
  done
  for n in 16 256 65536; do
    echo "CRC32, $n bytes|checksum_bench|BM_QorCRC32/$n|checksum_bench|BM_ZlibCRC32/$n"
  done
  echo "compressed write 1 MiB, fast|files_bench|BM_QorCompressedWrite/1048576/1|files_bench|BM_ZlibDeflate/1048576/1"
  echo "compressed read 1 MiB|files_bench|BM_QorCompressedRead/1048576/1|files_bench|BM_ZlibInflate/1048576/1"
  echo "1,000 files from the package vs loose stdio|package_bench|BM_PackageThroughStack|package_bench|BM_LooseFilesStdio"
  echo "1,000 files from an uncompressed package vs loose stdio|package_bench|BM_StoredPackage|package_bench|BM_LooseFilesStdio"
  echo "1,000 files from the package vs a zip|package_bench|BM_PackageThroughStack|package_bench|BM_PhysFSZip"
  for n in 1024 16384; do
    echo "editable document add (duplicate keys refused on both sides), $n pairs|editres_bench|EditResAddPair/$n|editres_bench|RapidJsonFindThenAdd/$n"
    echo "editable document find, $n pairs|editres_bench|EditResFindExisting/$n|editres_bench|RapidJsonFindExisting/$n"
  done
  for n in 1 2 3 4; do
    echo "CPU skinning, $n influences|skinning_bench|BM_Full/influences:$n/palette:0|skinning_bench|BM_Reference/influences:$n"
  done
  for n in 1000 5000 20000; do
    echo "spatial index, $n volumes|spatial_bench|BM_Spatial_Engine/$n|spatial_bench|BM_Spatial_Bullet/$n"
  done
  local layout kind
  for n in 1000 5000; do
    for layout in 0 1; do
      local what=uniform
      if [ "$layout" = 1 ]; then what=clustered; fi
      for kind in VolTree:"volume tree" SweepAndPrune:"sweep and prune" SpatialHash:"spatial hash"; do
        echo "broad-phase step ($n boxes, $what, a tenth moving), ${kind#*:}|broadphase_bench|BM_Step_${kind%%:*}/$n/$layout|broadphase_bench|BM_Step_Bullet/$n/$layout"
      done
      if [ "$n" = 1000 ]; then
        echo "broad-phase step ($n boxes, $what, a tenth moving), brute force (for scale)|broadphase_bench|BM_Step_BruteForce/$n/$layout|broadphase_bench|BM_Step_Bullet/$n/$layout"
      fi
    done
  done
  for kind in VolTree:"volume tree" SweepAndPrune:"sweep and prune" SpatialHash:"spatial hash"; do
    echo "broad-phase rays, 1000 through 5000 boxes, ${kind#*:}|broadphase_bench|BM_Rays_${kind%%:*}|broadphase_bench|BM_Rays_Bullet"
  done
  echo "box-box contact, 1024 touching pairs|col_bench|BM_BoxBox_Engine|col_bench|BM_BoxBox_Bullet"
  echo "sphere-box contact, 1024 touching pairs|col_bench|BM_SphereBox_Engine|col_bench|BM_SphereBox_Bullet"
  echo "capsule-capsule contact, 1024 touching pairs|col_bench|BM_CapsuleCapsule_Engine|col_bench|BM_CapsuleCapsule_Bullet"
  echo "triangle tree build over 20,000 triangles and 10,000 rays|col_bench|BM_TreeBuildAndRays_Engine|col_bench|BM_TreeBuildAndRays_Bullet"
  echo "sphere on a 20,000-triangle ground, 1024 resting spheres|col_bench|BM_GroundSphere_Engine|col_bench|BM_GroundSphere_Bullet"
  echo "capsule on a 20,000-triangle ground, 1024 resting capsules|col_bench|BM_GroundCapsule_Engine|col_bench|BM_GroundCapsule_Bullet"
  echo "box on a 20,000-triangle ground, 1024 resting boxes|col_bench|BM_GroundBox_Engine|col_bench|BM_GroundBox_Bullet"
  echo "touching 32-vertex hulls, 1024 pairs|col_bench|BM_HullHull_Engine|col_bench|BM_HullHull_Bullet"
  echo "world step, 1000 moving spheres and boxes over a 20,000-triangle ground|world_bench|BM_WorldStep_Engine|world_bench|BM_WorldStep_Bullet"
  echo "ground queries, 10,000 points over a 20,000-triangle ground|world_bench|BM_GroundQueries_Engine|world_bench|BM_GroundQueries_Bullet"
  echo "sphere time of impact, 1024 closing pairs|world_bench|BM_SphereTOI_Engine|world_bench|BM_SphereTOI_Bullet"
  echo "rope step, 64 particles at 8 iterations|cps_bench|BM_Rope64_Engine|cps_bench|BM_Rope64_Bullet"
  echo "cloth step, 32 x 32 particles at 8 iterations|cps_bench|BM_Cloth32_Engine|cps_bench|BM_Cloth32_Bullet"
  echo "rigid step, three-box stack|dynamics_bench|BM_Dynamics_Engine/0|dynamics_bench|BM_Dynamics_Bullet/0"
  echo "rigid step, 100-box pyramid|dynamics_bench|BM_Dynamics_Engine/1|dynamics_bench|BM_Dynamics_Bullet/1"
  echo "rigid step, 1000 spheres on a plane|dynamics_bench|BM_Dynamics_Engine/2|dynamics_bench|BM_Dynamics_Bullet/2"
  # 1,000 boxes dropped onto a plane and stepped 600 times at 60 Hz (10
  # iterations, one pass over each contact in each, no sleeping), timed as a
  # whole, with each of the engine's broad phases; the stacks' rows say how
  # many of the 100 stacks stand at the end on each side.
  local scene bp
  for scene in 0:"side by side" 1:"as 100 stacks of 10"; do
    for bp in 2:"sweep and prune" 3:"volume tree" 1:"spatial hash" 0:"brute force, for scale"; do
      local s=${scene%%:*} k=${bp%%:*}
      echo "rigid bodies resting ${scene#*:}, 1,000 boxes, 600 steps at 60 Hz, ${bp#*:}|dynamics_bench|BM_Resting_Engine/$s/$k|dynamics_bench|BM_Resting_Bullet/$s"
    done
  done
  echo "rigid step, 20-link chain of ball joints|dynamics_bench|BM_Chain_Engine/0|dynamics_bench|BM_Chain_Bullet/0"
  echo "rigid step, 20-link chain of hinges|dynamics_bench|BM_Chain_Engine/1|dynamics_bench|BM_Chain_Bullet/1"
  echo "scene hierarchy world transforms, 10k nodes, a tenth moved|scene_bench|BM_Transforms_Engine|scene_bench|BM_Transforms_Flat"
  echo "scene frame look-up by name, 10k nodes|scene_bench|BM_Lookup_Engine|scene_bench|BM_Lookup_UnorderedMap"
  for n in 1000 10000; do
    echo "scene teardown, $n listeners of one resource dropped front first vs a vector popped from the back|scene_bench|BM_ListenerTeardown_Engine/$n|scene_bench|BM_ListenerTeardown_Vector/$n"
  done
  echo "GUI sprite frame, 1000 sprites built into a batch's arrays|sprite_bench|BM_SpriteFrame_Engine|sprite_bench|BM_SpriteFrame_Flat"
  for n in 1 8 32; do
    echo "occlusion phase, 1000 objects, $n occluders|render_bench|BM_Occlusion_Engine/$n|render_bench|BM_Occlusion_Plain/$n"
  done
  echo "light phase, 100 lights, 1000 objects|render_bench|BM_Lights_Engine|render_bench|BM_Lights_Plain"
  for n in 1000 10000; do
    echo "sorted phase, $n blended quads by depth, against one draw|render_bench|BM_SortedPhase_Engine/$n|render_bench|BM_SortedPhase_OneDraw/$n"
  done
  echo "sprite batch, 10000 sprites drawn, against one draw|sprite_gl_bench|BM_Sprites10k_Batch|sprite_gl_bench|BM_Sprites10k_OneDraw"
  for n in 1000 10000; do
    echo "object update and commit, $n moving objects|object_bench|BM_ObjectFrame_Engine/$n|object_bench|BM_ObjectFrame_Plain/$n"
  done
  echo "picking 256 rays, 1000 objects, spatial index vs every object|object_bench|BM_Pick_SpatialIndex|object_bench|BM_Pick_BruteForce"
  for size in 480/320 960/640; do
    echo "Default preset frame, 200 objects, 4 lights, shadow and mirror, $size, against the bare opaque pass|renderers_bench|BM_Frame/Default/$size|renderers_bench|BM_Frame/BareOpaque/$size"
    # The peers draw the same scene by plain GL into a target of their own and
    # then the preset's own passes by hand (the same targets, sizes, shader
    # arithmetic and blends); their pictures match the presets' within 1.
    echo "Scaled preset frame (0.75), the same scene, $size, against plain GL drawing it and the same scaled copy|renderers_bench|BM_Frame/Scaled/$size|renderers_bench|BM_PlainFrame/Scaled/$size"
    echo "Postprocess preset frame, the same scene, $size, against plain GL drawing it and the same bloom passes|renderers_bench|BM_Frame/Postprocess/$size|renderers_bench|BM_PlainFrame/Postprocess/$size"
  done
  echo "sound mixer vs OpenAL loopback|snd_bench|BM_QorMixer|snd_bench|BM_OpenALLoopback"
  echo "sound mixer vs plain float mix|snd_bench|BM_QorMixer|snd_bench|BM_PlainFloatMixer"
  echo "wave load|snd_bench|BM_QorWaveLoad|snd_bench|BM_SDLLoadWAV"
  # The rows of approximations name both sides' largest errors (their
  # max_err counters), since an exact peer does more work than an approximation.
  for f in Slerp Sin Arccos; do
    echo "animation runtime $f vs glm|kx_bench|BM_${f}_Kalvex|kx_bench|BM_${f}_Glm"
  done
  echo "animation runtime fast heap vs glibc|kx_bench|BM_Alloc_KalvexFastHeap|kx_bench|BM_Alloc_GlibcMalloc"
  for f in TwoBone HeadLook4 FootLock; do
    echo "animation runtime IK $f solve vs hand-written glm|kx_ik_bench|BM_IK${f}_Kalvex|kx_ik_bench|BM_IK${f}_Glm"
  done
  echo "animation runtime IK rotation blend vs glm::slerp|kx_ik_bench|BM_IKBlend_Kalvex|kx_ik_bench|BM_IKBlend_Glm"
  echo "animation runtime IK rotation blend vs Eigen slerp|kx_ik_bench|BM_IKBlend_Kalvex|kx_ik_bench|BM_IKBlend_Eigen"
  echo "animation runtime fast heap vs mimalloc|kx_bench|BM_Alloc_KalvexFastHeap|mimalloc_bench|BM_Alloc_Mimalloc"
  # The glm peer reads raw keys (a float position and quaternion per bone
  # and frame) and decodes nothing, so the clip rows against it say what
  # the runtime's side decodes.
  local keys
  for n in 30 60; do
    for f in ZNA ZNB ZNC; do
      case $f in
        ZNA | ZNB) keys="decoding 80-bit keys" ;;
        ZNC) keys="decoding 80-bit keys every ninth frame and 12-bit wavelet residuals between" ;;
      esac
      echo "clip sampling and model-space pose, ${f,,}, $n bones vs Cal3D skeleton update|kx_clip_bench|BM_Sample${f}Absolute/$n|kx_clip_bench|BM_SampleCal3d/$n"
      echo "clip sampling, ${f,,} ($keys), $n bones vs glm on raw keys (nothing to decode)|kx_clip_bench|BM_Sample$f/$n|kx_clip_bench|BM_SampleGlmKeys/$n"
    done
  done
  echo "pose blend, 64 channels vs glm|kx_clip_bench|BM_BlendInterp64|kx_clip_bench|BM_BlendGlm64"
  echo "particle step and quad build, 10k particles|particles_bench|BM_ParticleStep_Engine|particles_bench|BM_ParticleStep_SoA"
  echo "animation runtime event tasks of two 30-event clips vs ZNA pose sampling, 30 bones|kx_events_bench|BM_EventTasksPerUpdate|kx_clip_bench|BM_SampleZNA/30"
  for n in 4 64 1024 16384; do
    echo "barrier point inside, $n corners vs Boost.Geometry within|ground_bench|BM_PointInside_Barrier/$n|ground_bench|BM_PointInside_BoostWithin/$n"
  done
  echo "debug skeleton Render, 100 bones as boxes and joint spheres vs the same maths in glm (target at most 1.2)|dbgtools_bench|BM_DebugSkeletonRender_Engine|dbgtools_bench|BM_DebugSkeletonRender_Glm"
  echo "FindObject, prefix search over a 5,000-object group vs a strncasecmp loop (target at most 1.5)|dbgtools_bench|BM_FindObject_Engine|dbgtools_bench|BM_FindObject_Strncasecmp"
  echo "console name matcher alone, 5,000 names vs strncasecmp|dbgtools_bench|BM_NameBeginning_Engine|dbgtools_bench|BM_NameBeginning_Strncasecmp"
  echo "rink collision and clamp, 1024 bodies vs plain loop|ground_bench|BM_RinkCollideClamp_Playfield|ground_bench|BM_RinkCollideClamp_PlainLoop"
  echo "virtual-button look-up, 16 keys vs std::unordered_map|ground_bench|BM_VirtualButton_Manager|ground_bench|BM_VirtualButton_UnorderedMap"
  echo "animation state machine with a running transit between two blend trees, 12 characters vs the plain blend of the trees (target at most 1.3)|kx_statemachine_bench|BM_StateMachineTransit/12|kx_statemachine_bench|BM_PlainBlendOfTrees/12"
  echo "animation runtime transition ease weight vs glm sine|kx_statemachine_bench|BM_EaseWeight_Kalvex|kx_statemachine_bench|BM_EaseWeight_Glm"
  echo "animation runtime transition cubic slerp vs glm::slerp|kx_statemachine_bench|BM_CubicSlerp_Kalvex|kx_statemachine_bench|BM_CubicSlerp_Glm"
  echo "animation runtime transition cubic slerp vs Eigen slerp|kx_statemachine_bench|BM_CubicSlerp_Kalvex|kx_statemachine_bench|BM_CubicSlerp_Eigen"
  local b rig
  for b in 5 17; do
    if [ "$b" = 5 ]; then rig="5-bone rig"; else rig="17-bone rig (the game's skaters)"; fi
    for n in 1 12; do
      echo "animation node tree, 20 nodes, $n characters, $rig vs direct calls|kx_nodes_bench|BM_NodeTreeUpdate/$n/$b|kx_nodes_bench|BM_NodeTreeDirectCalls/$n/$b"
      echo "animation node tree, 20 nodes, $n characters, $rig vs Cal3D mixer|kx_nodes_bench|BM_NodeTreeUpdate/$n/$b|kx_nodes_bench|BM_NodeTreeCal3dMixer/$n/$b"
    done
    echo "character state machines, step and pose write of 12 characters, $rig vs Cal3D model update|ctl_bench|BM_StateMachineStepAndPose/0/$b|ctl_bench|BM_StateMachineCal3dModel/$b"
    echo "character state machines, root-only step and pose write of 12 characters, $rig vs Cal3D model update|ctl_bench|BM_StateMachineStepAndPose/1/$b|ctl_bench|BM_StateMachineCal3dModel/$b"
    echo "character bundle load and locate, $rig vs plain read and copy|ctl_bench|BM_BundleLoadAndLocate/$b|ctl_bench|BM_BundlePlainReadAndCopy/$b"
  done
  echo "closest-animation activation, 8 clips at 30 bones, vs a frame once its choice stands|kx_closest_bench|BM_ClosestAnimActivation|kx_closest_bench|BM_ClosestAnimChoiceStands"
  echo "HUD frame, every label animating vs plain quad writes|hud_bench|BM_HUDFrame_AllLabels|hud_bench|BM_HUDFrame_PlainQuads"
  echo "HUD frame, nothing changed vs the empty HUD frame|hud_bench|BM_HUDFrame_Quiet|hud_bench|BM_HUDFrame_Empty"
  echo "scoreboard page, nine text blocks blended into the R8G8B8 bitmap vs pixman OVER|scoreboard_bench|BM_ScoreboardBlend_Page|scoreboard_bench|BM_ScoreboardBlend_PixmanOver"
  echo "camera manager frame, group over the 23 camera types vs plain follow and blend loop|camera_bench|BM_CameraManagerFrame_AllTypes|camera_bench|BM_CameraPlainFrame"
  echo "camera quaternion and matrix rotations, 1024 inputs vs glm|camera_bench|BM_CameraRotations_Camera|camera_bench|BM_CameraRotations_Glm"
  echo "skater replay pose interpolation, 1024 record pairs vs glm mix, lerp and normalize|skater_bench|BM_ReplayInterpolate_Skater|skater_bench|BM_ReplayInterpolate_Glm"
  echo "in-game sound played by number vs SDL2_mixer Mix_PlayChannel, dummy driver|skater_bench|BM_PlayInGameSound|skater_bench|BM_MixPlayChannel"
  echo "puck flight, 100 updates of 4 physics steps vs the same arithmetic by hand|player_bench|BM_PuckFlight_Puck|player_bench|BM_PuckFlight_HandLoop"
  echo "puck flight for scale: the same flight through a Box2D world (a circle in a chain of boards)|player_bench|BM_PuckFlight_Puck|player_bench|BM_PuckFlight_Box2D"
  echo "player update without animation, 200 updates vs a plain loop of its arithmetic|player_bench|BM_PlayerUpdate_Player|player_bench|BM_PlayerUpdate_PlainLoop"
  for n in 6 64 1024; do
    echo "opponents, one second of $n patrolling defenders with the goalkeeper and the manager's selection vs a plain loop of the same arithmetic|opponents_bench|BM_Opponents_Engine/$n|opponents_bench|BM_Opponents_PlainLoop/$n"
  done
  echo "headless play frame of the program, a wave with six defenders, the goalkeeper, patches and barriers vs the empty rink's frame|play_bench|BM_PlayFrame_Program_FullWave/iterations:1|play_bench|BM_PlayFrame_Program_EmptyRink/iterations:1"
  echo "steady dressed play frame of the program in the arena, full.wave at 960x640, vs the same draws by plain GL calls|play_bench|BM_PlayFrame_Dressed_Program/iterations:1|play_bench|BM_PlayFrame_Dressed_PlainGL/iterations:1"
  echo "play frame of the game module alone (no drawing), one second of skating with the same wave vs the empty rink's|play_bench|BM_PlayFrame_FullWave|play_bench|BM_PlayFrame_EmptyRink"
  echo "steady frame of the title over the rink, 960x640, vs the same draws by plain GL calls|frame_bench|BM_TitleFrame_Program/iterations:1|frame_bench|BM_TitleFrame_PlainGL/iterations:1"
  echo "defender manager's selection of 64 attackers vs a std::sort of the same candidates|opponents_bench|BM_Selection_Manager|opponents_bench|BM_Selection_StdSort"
  echo "debug-draw primitive cache, a frame of 200 moving spheres and 200 moving boxes vs std::unordered_map keyed by their parameters|debugdraw_bench|BM_DebugDrawCache_Engine|debugdraw_bench|BM_DebugDrawCache_UnorderedMap"
  echo "inspection table of a frame with 64 children through the bindings registry vs RTTR reading the same fields|bindings_bench|BM_FrameWith64Children_Bindings|bindings_bench|BM_FrameWith64Children_Rttr"
  echo "community outbox, 64 score reports merged into queues of 512 and the block of 48 stored users written vs standard containers and RapidJSON|outbox_bench|BM_Outbox|outbox_bench|BM_PeerStdRapidJson"
  echo "inspection table of an object with four visuals through the bindings registry vs RTTR reading the same fields|bindings_bench|BM_ObjectWith4Visuals_Bindings|bindings_bench|BM_ObjectWith4Visuals_Rttr"
  local scope players
  for players in 0:global 1:friends; do
    for scope in "0:all time" "1:last 7 days" "2:last day"; do
      echo "game-service stand-in score page, ${players#*:}, ${scope#*:}, 200,000 scores vs Redis sorted sets (limit 2.0)|gamesvc_bench|BM_ScorePage_StandIn/scope:${scope%%:*}/friends:${players%%:*}|gamesvc_bench|BM_ScorePage_RedisSortedSets/scope:${scope%%:*}/friends:${players%%:*}"
    done
  done
  echo "package browser listing 5,000 files in 50 folders into its tree vs PhysicsFS enumerating the same files in a zip|dbgtools_bench|BM_PakListing_Engine|dbgtools_bench|BM_PakListing_PhysFS"
  echo "frame debug info panel update of 100 objects vs a hand loop copying the same fields|dbgtools_bench|BM_FrameInfoSync_Engine|dbgtools_bench|BM_FrameInfoSync_HandLoop"
}

# Each program runs once, everything in it, before the table is printed.
programs=$(pairs | awk -F'|' '{print $2; print $4}' | sort -u)
for p in $programs; do
  [ -n "$only" ] && [[ "$p" != *"$only"* ]] && continue
  if [ ! -x "$dir/$p" ]; then
    echo "skipped $p: not built" >&2
    continue
  fi
  echo "running $p" >&2
  # The JSON goes to a file of its own: some programs print to stdout themselves.
  taskset -c "$cpus" "$dir/$p" --benchmark_repetitions="$reps" --benchmark_min_time="$min" \
    --benchmark_report_aggregates_only=true --benchmark_out="$out/$p.json" --benchmark_out_format=json \
    >"$out/$p.log" 2>&1 || echo "$p failed (see $out/$p.log)" >&2
done

pairs | python3 -c '
import json, os, sys
out = sys.argv[1]
only = sys.argv[2]
cache = {}
def entry(prog, name):
    median(prog, name)
    return cache[prog].get(name) or cache[prog].get(name + "/real_time") or cache[prog].get(name + "/manual_time")
def median(prog, name):
    if prog not in cache:
        path = os.path.join(out, prog + ".json")
        try:
            data = json.load(open(path))
        except (OSError, ValueError):
            data = {"benchmarks": []}
        cache[prog] = {b["run_name"]: b for b in data["benchmarks"]
                       if b.get("aggregate_name") == "median" and "error_occurred" not in b}
    b = cache[prog].get(name)
    field = "cpu_time"
    for suffix in ("/real_time", "/manual_time"):
        # Google Benchmark names a UseRealTime run "<name>/real_time" and a
        # UseManualTime run "<name>/manual_time"; both report real_time.
        if not b:
            b = cache[prog].get(name + suffix)
            field = "real_time"
    if not b:
        return None
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
    return b[field] * scale
def fmt(ns):
    if ns is None:
        return "-"
    for unit, f in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= f:
            return "%.3g %s" % (ns / f, unit)
    return "%.3g ns" % ns
print("| path | ours | peer | ratio |")
print("|---|---|---|---|")
for line in sys.stdin:
    path, prog, ours, peerprog, peer = line.rstrip("\n").split("|")
    if only and only not in prog and only not in peerprog:
        continue
    a, b = median(prog, ours), median(peerprog, peer)
    ratio = "%.2f" % (a / b) if a and b else "-"
    ea, eb = entry(prog, ours), entry(peerprog, peer)
    if ea and eb and "max_err" in ea and "max_err" in eb:
        path += " (max error: ours %.2g, peer %.2g)" % (ea["max_err"], eb["max_err"])
    if ea and eb and "standing" in ea and "standing" in eb:
        path += " (stacks standing at the end: ours %d, peer %d)" % (ea["standing"], eb["standing"])
    print("| %s | %s | %s | %s |" % (path, fmt(a), fmt(b), ratio))
' "$out" "$only"
echo "raw results: $out" >&2
