#pragma once

// Registers the level actor classes by name, parents before children, in the order the boot
// needs them (the engine's cActor, cActorMesh and cActorParticle first); later calls do nothing.
// Runs once at start-up, before any level loads.
void registerLevelActorClasses();
