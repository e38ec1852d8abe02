// The environment's light, worked out per vertex: the level's environment writes its uniforms into
// renderWorldGlobal.material, which every pipeline links to its geometry stage. Voxel faces are
// flat, so light worked out at their corners and interpolated is the light of every pixel: the
// occlusion, the only thing that changes across a face, enters it linearly. Without shadow maps
// the sun is part of it; with them (_FLAG_SHADOWMAP) the fragment shader adds the sun's share
// under the shadow term (sunShadow.glsl).
uniform vec4 sunDirection; // the way the sunlight travels
uniform vec4 sunColor;
uniform vec4 lightAmbientBottom;
uniform vec4 lightAmbientTop;
uniform vec4 lightAmbientSideVariance;

// Light from the sky and the ground: the bottom colour below, the top colour above, each side
// a little brighter or darker by its variance.
vec3 environmentAmbient(vec3 normal)
{
	vec3 ambient = mix(lightAmbientBottom.rgb, lightAmbientTop.rgb, normal.y * 0.5 + 0.5);
	return ambient * (1.0 + lightAmbientSideVariance.x * normal.x + lightAmbientSideVariance.y * normal.z);
}

// The sun on a surface of this normal, without shadow.
vec3 environmentSun(vec3 normal)
{
	return sunColor.rgb * max(dot(normal, -sunDirection.xyz), 0.0);
}
