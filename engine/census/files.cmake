# Files of engine/census (target_sources on vellmark_engine).
