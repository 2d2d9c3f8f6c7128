// The translation unit that carries a target's precompiled headers.
