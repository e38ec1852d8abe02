// Direct light at a surface point, shared by the voxel shaders: point, spot and directional
// lights (a cone of 0, lightDir.w = 1, is directional); with _FLAG_SHADOWMAP the light's shadow
// map darkens what it does not reach.
uniform vec4 lightPos;
uniform vec4 lightDir;
uniform vec3 lightColor;
#ifdef _FLAG_SHADOWMAP
uniform sampler2D shadowMap;
uniform mat4 viewMat;
uniform vec4 shadowSplitDists;
uniform mat4 shadowMats[4];
uniform float shadowMapSize;
uniform float shadowBias;

// This GL has no shadow samplers: the stored depth is compared here, over four taps.
float shadowTerm(vec3 pos)
{
	float viewDepth = -(viewMat * vec4(pos, 1.0)).z;
	vec4 p;
	if (viewDepth < shadowSplitDists.x)
		p = shadowMats[0] * vec4(pos, 1.0);
	else if (viewDepth < shadowSplitDists.y)
		p = shadowMats[1] * vec4(pos, 1.0);
	else if (viewDepth < shadowSplitDists.z)
		p = shadowMats[2] * vec4(pos, 1.0);
	else if (viewDepth < shadowSplitDists.w)
		p = shadowMats[3] * vec4(pos, 1.0);
	else
		return 1.0;
	p.xyz /= p.w;
	float depth = p.z * 0.5 + 0.5 - shadowBias;
	float texel = 1.0 / shadowMapSize;
	float lit = 0.0;
	lit += depth <= texture2D(shadowMap, p.xy + vec2(-0.5, -0.5) * texel).r ? 0.25 : 0.0;
	lit += depth <= texture2D(shadowMap, p.xy + vec2(0.5, -0.5) * texel).r ? 0.25 : 0.0;
	lit += depth <= texture2D(shadowMap, p.xy + vec2(-0.5, 0.5) * texel).r ? 0.25 : 0.0;
	lit += depth <= texture2D(shadowMap, p.xy + vec2(0.5, 0.5) * texel).r ? 0.25 : 0.0;
	return lit;
}
#endif

// The light's colour times its diffuse term, attenuation, cone and shadow.
vec3 directLight(vec3 pos, vec3 normal)
{
	vec3 l;
	float atten = 1.0;
	float spot = 1.0;
	if (lightDir.w >= 1.0)
		l = -lightDir.xyz;
	else
	{
		vec3 toLight = lightPos.xyz - pos;
		float dist = length(toLight);
		l = toLight / max(dist, 0.0001);
		// lightPos.w is the range, lightDir.w the cosine of half the cone angle.
		atten = clamp(1.0 - dist / lightPos.w, 0.0, 1.0);
		spot = dot(-l, lightDir.xyz) >= lightDir.w ? 1.0 : 0.0;
	}
	float diffuse = max(dot(normalize(normal), l), 0.0);
#ifdef _FLAG_SHADOWMAP
	diffuse *= shadowTerm(pos);
#endif
	return lightColor * diffuse * atten * spot;
}
