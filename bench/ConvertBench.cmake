# convert_bench: the engine's conversions (raw and Xvid mosaic) timed against
# ffmpeg doing the same jobs from the same streams.
if(TARGET zentrik)
  add_executable(convert_bench convert_bench.cpp)
  target_link_libraries(convert_bench PRIVATE zentrik tramvue_common Threads::Threads)
  add_dependencies(convert_bench fixturegen fendra_cobalt)
endif()
