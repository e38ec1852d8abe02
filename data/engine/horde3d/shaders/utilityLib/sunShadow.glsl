// The sun's shadow map (_FLAG_SHADOWMAP): the pipeline renders the sun's map before the lit pass
// and binds it, with the shadow uniforms of its one directional split. Include it once in a vertex
// shader with SUN_SHADOW_VERTEX defined (sunShadowCoord) and once in a fragment shader without
// (sunShadow).
#ifdef SUN_SHADOW_VERTEX
uniform mat4 viewMat;
uniform mat4 shadowMats[4];
uniform highp float shadowMapSize;

// The point's place in the shadow map (x, y) and its depth there (z), from the point moved out
// along its face's normal by one and a half texels of the map, so that a lit face never shadows
// itself however steeply the sunlight grazes it; w is its depth in view, which the shadowed range
// ends at. The split's projection is orthographic, so all four are linear in the position and
// interpolate exactly.
vec4 sunShadowCoord(vec3 pos, vec3 normal)
{
	vec3 across = vec3(shadowMats[0][0][0], shadowMats[0][1][0], shadowMats[0][2][0]);
	float texel = 1.0 / max(length(across) * shadowMapSize, 0.0001);
	vec4 p = shadowMats[0] * vec4(pos + normal * (1.5 * texel), 1.0);
	return vec4(p.xy / p.w, (p.z / p.w) * 0.5 + 0.5, -(viewMat * vec4(pos, 1.0)).z);
}
#else
uniform sampler2D shadowMap;
uniform highp vec4 shadowSplitDists;
uniform highp float shadowMapSize;
uniform highp float shadowBias;

// 1 where the sun reaches the point, 0 where a caster hides it, over four taps of the map (this GL
// has no shadow samplers); lit beyond the shadowed range.
float sunShadow(highp vec4 coord)
{
	if (coord.w >= shadowSplitDists.x)
		return 1.0;
	highp float depth = coord.z - shadowBias;
	highp float texel = 1.0 / shadowMapSize;
	float lit = 0.0;
	lit += depth <= texture2D(shadowMap, coord.xy + vec2(-0.5, -0.5) * texel).r ? 0.25 : 0.0;
	lit += depth <= texture2D(shadowMap, coord.xy + vec2(0.5, -0.5) * texel).r ? 0.25 : 0.0;
	lit += depth <= texture2D(shadowMap, coord.xy + vec2(-0.5, 0.5) * texel).r ? 0.25 : 0.0;
	lit += depth <= texture2D(shadowMap, coord.xy + vec2(0.5, 0.5) * texel).r ? 0.25 : 0.0;
	return lit;
}
#endif
