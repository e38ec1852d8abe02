// The environment's light and fog, from the uniforms the level's environment writes into
// renderWorldGlobal.material (every pipeline links it to its geometry stage). The sun lights the
// ambient pass where no shadow maps are drawn; with shadow maps (_FLAG_SHADOWMAP) the sun light's
// own pass brings it, shadowed.
uniform vec4 sunDirection; // the way the sunlight travels
uniform vec4 sunColor;
uniform vec4 lightAmbientBottom;
uniform vec4 lightAmbientTop;
uniform vec4 lightAmbientSideVariance;
uniform vec4 fogColor;

// Light from the sky and the ground: the bottom colour below, the top colour above, each side
// a little brighter or darker by its variance.
vec3 environmentAmbient(vec3 normal)
{
	vec3 ambient = mix(lightAmbientBottom.rgb, lightAmbientTop.rgb, normal.y * 0.5 + 0.5);
	return ambient * (1.0 + lightAmbientSideVariance.x * normal.x + lightAmbientSideVariance.y * normal.z);
}

// The sun without shadow, for the passes that do not get the sun light's own.
vec3 environmentSun(vec3 normal)
{
#ifdef _FLAG_SHADOWMAP
	return vec3(0.0);
#else
	return sunColor.rgb * max(dot(normal, -sunDirection.xyz), 0.0);
#endif
}

// The colour with the fog over it (fog: vertexFog of fogVertex.glsl, interpolated).
vec3 applyFog(vec3 color, float fog)
{
	return mix(color, fogColor.rgb, fog);
}
